/*
 * Checks expression editing at two levels: the control arithmetic against hand-written numbers,
 * and the full edit on a small synthetic photo with fixture networks. The edit tests watch the
 * shared result cache through its size, its keys and the captured log lines. As that cache and the
 * model registry outlive a single test, the fixture resets both before each edit test and releases
 * the models afterwards. Tests that need networks load their own set first; the key test needs
 * none.
 */
#include "live_portrait/chain/expression_edit.hpp"

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"

namespace zv::live_portrait {
namespace {

using chain_testing::landmarks_of;
using chain_testing::load_set;
using chain_testing::photo;

// Reads one coordinate with the same k * 3 + axis layout that expression_delta writes.
float at(const FloatTensor& d, int k, int axis) { return d.data[std::size_t(k) * 3 + axis]; }

// Compares all 63 elements, so an offset landing on a wrong keypoint fails as surely as a missing
// one.
TEST(ExpressionControls, EachControlMovesItsKeypointsByTheTable) {
  constexpr int X = 0, Y = 1, Z = 2;
  struct Entry {
    int k, axis;
    float value;
  };
  // Entries are assigned, not summed, so a keypoint moved by two controls is listed once with its
  // total: wink_left and woo give keypoint 7 the Y value -0.0003 - 0.0005 = -0.0008.
  struct Case {
    const char* name;
    OgpExpressionControls controls;
    std::vector<Entry> expected;  // every other element stays 0
  };
  // Starts from default controls and lets the lambda change just the fields a case is about.
  const auto with = [](auto set) {
    OgpExpressionControls c;
    set(c);
    return c;
  };
  const Case cases[] = {
      {"smile", with([](auto& c) { c.smile = 2; }),
       {{20, Y, -0.02f}, {14, Y, -0.04f}, {17, Y, 0.013f}, {17, Z, 0.006f}, {13, Y, -0.0055f}, {16, Y, -0.0055f},
        {3, Y, -0.007f}, {7, Y, -0.007f}}},
      {"pupil_x>0", with([](auto& c) { c.pupil_x = 1; }), {{11, X, 0.0007f}, {15, X, 0.001f}}},
      {"pupil_x<0", with([](auto& c) { c.pupil_x = -1; }), {{11, X, -0.001f}, {15, X, -0.0007f}}},
      {"eyebrow>0", with([](auto& c) { c.eyebrow = 1; }), {{1, Y, 0.001f}, {2, Y, -0.001f}}},
      {"eyebrow<0", with([](auto& c) { c.eyebrow = -1; }),
       {{1, X, 0.001f}, {2, X, -0.001f}, {1, Y, -0.0003f}, {2, Y, 0.0003f}}},
      // pupil_y also lowers the eye amount by half its value.
      {"pupil_y", with([](auto& c) { c.pupil_y = 2; }),
       {{11, Y, -0.002f + 0.001f}, {15, Y, -0.002f + 0.001f}, {13, Y, -0.0003f}, {16, Y, -0.0003f},
        {1, Y, 0.00025f}, {2, Y, -0.00025f}}},
      {"wink_left+woo", with([](auto& c) { c.wink_left = 1; c.woo = 1; }),
       {{15, Y, 0.001f}, {16, Y, -0.0003f}, {17, X, -0.0003f}, {17, Y, 0.0003f}, {7, Y, -0.0008f}, {14, Y, 0.001f},
        {3, Y, -0.0005f}, {17, Z, -0.0005f}}},
      {"zero", OgpExpressionControls{}, {}},
  };
  for (const auto& c : cases) {
    // Names the failing case, as the loop's assertions share the same lines.
    SCOPED_TRACE(c.name);
    const FloatTensor d = expression_delta(c.controls);
    ASSERT_EQ(d.shape, (std::vector<int64_t>{1, 21, 3}));
    std::vector<float> want(63, 0.0f);
    // Turns the sparse list into a full tensor of expected values, with zeros wherever nothing is
    // listed.
    for (const auto& e : c.expected) want[std::size_t(e.k) * 3 + e.axis] = e.value;
    for (std::size_t i = 0; i < 63; ++i) EXPECT_NEAR(d.data[i], want[i], 1e-7) << "element " << i;
  }
  // NaN compares false with 0, so it goes to the else branch and must spread into the offsets
  // instead of being dropped.
  OgpExpressionControls nan_pupil;
  nan_pupil.pupil_x = NAN;
  EXPECT_TRUE(std::isnan(at(expression_delta(nan_pupil), 11, X)));  // the second branch
}

// Uses different values for the two winks so that a swap of left and right, or of a sign, changes
// the sums.
TEST(ExpressionControls, AnglesAndKeyText) {
  OgpExpressionControls c;
  c.rotate_pitch = 5;
  c.rotate_yaw = -3;
  c.rotate_roll = 2;
  c.aaa = 10;
  c.wink_right = 1;
  c.wink_left = 3;
  const auto a = edited_angles(1, 2, 3, c);
  EXPECT_FLOAT_EQ(a[0], 1 - 5 - 0.5f);
  EXPECT_FLOAT_EQ(a[1], 2 + 3 - 0.1f + 0.3f);
  EXPECT_FLOAT_EQ(a[2], 3 + 2 - 0.1f + 0.3f);
  // Set after the angles are computed; it concerns the key text alone, where a non-finite value
  // must be spelled out.
  c.crop_factor = NAN;
  EXPECT_EQ(controls_key_text(c), "5.000|-3.000|2.000|0.000|0.000|3.000|1.000|0.000|0.000|10.000|0.000|0.000|0.000|NaN");
}

// Each test starts with an empty registry and an empty result cache, so sizes and hits counted in
// it come from its own edits.
class ExpressionEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    init_expression_edit_cache().clear();
  }
  // Lets go of the set a test loaded; harmless for tests that already released it or never loaded
  // one.
  void TearDown() override { model_registry::release_deferred("live_portrait"); }
  const optimal_group_photo::LpLandmarks face_ = landmarks_of(160, 150, 50);
};

// Follows one edit through its three states: refused without models, rendered with them, and
// served from the cache once they are gone.
TEST_F(ExpressionEditTest, RendersThePastedFaceAndKeepsTheResult) {
  const Rgb8Image image = photo(320, 300);
  const ExpressionEditTarget target{"/nonexistent/edit.jpg", "face-1"};
  OgpExpressionControls c;
  c.smile = 1;
  // The first call must fail before anything is stored, which the size check below confirms.
  EXPECT_EQ(expression_edit(target, image, face_, c, 0.2f).message(), "LivePortrait 未加载");
  EXPECT_EQ(init_expression_edit_cache().size(), 0u);

  ASSERT_TRUE(load_set("edit").ok());
  auto edited = expression_edit(target, image, face_, c, 0.2f);
  ASSERT_TRUE(edited.ok()) << edited.message();
  // Only the face's region is kept, with its place.
  const auto& roi = edited->paste_roi;
  EXPECT_GT(roi.w, 0u);
  // The region must be smaller than the photo's 96000 pixels, which shows that the patch is not a
  // whole copy.
  EXPECT_LT(uint64_t(roi.w) * roi.h, 320u * 300u);
  EXPECT_EQ(edited->patch.width, roi.w);
  EXPECT_EQ(edited->patch.height, roi.h);
  // Together with the next check this keeps the region inside the photo, so the comparison crop
  // below reads valid pixels.
  EXPECT_LE(roi.x + roi.w, 320u);
  EXPECT_LE(roi.y + roi.h, 300u);
  EXPECT_EQ(edited->paste_mask.width, roi.w);
  EXPECT_EQ(edited->paste_mask.height, roi.h);
  EXPECT_NE(edited->patch.data, zv::crop(image, roi.x, roi.y, roi.w, roi.h).data);  // the stand-in face is grey
  EXPECT_EQ(edited->head_pose_l1_deg, 0.0f);

  // A hit needs no model set.
  model_registry::release_deferred("live_portrait");
  // Capturing starts after the first edit, so the single counted line belongs to the repeated
  // call.
  log::testing::ScopedCapture capture;
  auto again = expression_edit(target, image, face_, c, 0.2f);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again->patch.data, edited->patch.data);
  EXPECT_EQ(capture.count("[ogp] expr_edit_output cache hit"), 1u);
}

// Path, face, size and controls stay equal between the two edits; the pixel digest is the one key
// part that differs.
TEST_F(ExpressionEditTest, ChangedPixelsInsideTheFaceMissTheCache) {
  ASSERT_TRUE(load_set("edit_pixels").ok());
  Rgb8Image image = photo(320, 300);
  const ExpressionEditTarget target{"/nonexistent/edit.jpg", "face-1"};
  const OgpExpressionControls c;
  ASSERT_TRUE(expression_edit(target, image, face_, c, 0).ok());
  // An earlier patch on the same-size canvas, inside the face.
  for (int dy = 0; dy < 20; ++dy) {
    // Sets the red byte of the pixel at (160 + dx, 150 + dy): row times width plus column, times
    // three channels.
    for (int dx = 0; dx < 20; ++dx) image.data[(std::size_t(150 + dy) * 320 + 160 + dx) * 3] = 255;
  }
  log::testing::ScopedCapture capture;
  auto patched = expression_edit(target, image, face_, c, 0);
  ASSERT_TRUE(patched.ok());
  EXPECT_EQ(capture.count("cache hit"), 0u);
  // Both versions are kept side by side: the second edit adds an entry and does not replace the
  // first.
  EXPECT_EQ(init_expression_edit_cache().size(), 2u);
}

// Fills the cache to its limit of eight, then adds one more to see which entry goes.
TEST_F(ExpressionEditTest, NinthEditEvictsTheLeastRecentlyUsed) {
  ASSERT_TRUE(load_set("edit_lru").ok());
  const Rgb8Image image = photo(320, 300);
  const ExpressionEditTarget target{"/nonexistent/edit.jpg", "face-1"};
  // The smile value alone tells the edits apart, so number i gives a key of its own.
  const auto controls = [](int i) {
    OgpExpressionControls c;
    c.smile = float(i);
    return c;
  };
  for (int i = 1; i <= 8; ++i) ASSERT_TRUE(expression_edit(target, image, face_, controls(i), 0).ok());
  // Refreshing edit 1 leaves edit 2 as the oldest, so edit 9 must push out 2. Without this lookup
  // edit 1 would be the one to go.
  ASSERT_TRUE(expression_edit(target, image, face_, controls(1), 0).ok());  // a lookup counts as a use
  ASSERT_TRUE(expression_edit(target, image, face_, controls(9), 0).ok());
  auto& cache = init_expression_edit_cache();
  EXPECT_EQ(cache.size(), 8u);
  EXPECT_FALSE(cache.get(expression_edit_key(target, image, controls(2), 0)).has_value());
  EXPECT_TRUE(cache.get(expression_edit_key(target, image, controls(1), 0)).has_value());
}

// Runs overlapping and distinct edits at once, so threads meet in the same cache entries and in
// the same networks.
TEST_F(ExpressionEditTest, ParallelEditsShareTheSetAndCaches) {
  ASSERT_TRUE(load_set("edit_threads").ok());
  const Rgb8Image image = photo(320, 300);
  const ExpressionEditTarget target{"/nonexistent/edit.jpg", "face-1"};
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the rest is
    // shared by reference and outlives the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        OgpExpressionControls c;
        // Even threads use blink 0, 1, 2 and odd ones 3, 4, 5: six distinct keys for twelve calls.
        c.blink = float((t % 2) * 3 + i);  // threads 0 and 2, 1 and 3 ask for the same edits
        if (expression_edit(target, image, face_, c, 0.1f).ok()) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with three edits each make 12; a failed edit in any thread lowers the count.
  EXPECT_EQ(ok.load(), 12);
  EXPECT_LE(init_expression_edit_cache().size(), 8u);
}

// Looks at the key text alone, so no model set is loaded. The path does not exist, which gives the
// fixed stamp "(0, 0)".
TEST_F(ExpressionEditTest, KeyCarriesTheControlsSharpenAndSize) {
  const ExpressionEditTarget target{"/nonexistent/a.jpg", "f"};
  const Rgb8Image small = photo(8, 6);
  OgpExpressionControls c;
  c.crop_factor = 5;  // the key keeps the control's own value
  // Infinite sharpening is clamped and must read as 1.0000, while NaN below keeps its own
  // spelling.
  const std::string inf = expression_edit_key(target, small, c, INFINITY);
  EXPECT_EQ(inf.rfind("/nonexistent/a.jpg|(0, 0)|f|8x6|0.000|", 0), 0u) << inf;
  EXPECT_NE(inf.find("|5.0000|1.0000|"), std::string::npos) << inf;
  EXPECT_NE(expression_edit_key(target, small, c, NAN).find("|5.0000|NaN|"), std::string::npos);
  // Swapping width and height keeps the pixel count at 48, yet the keys must differ.
  EXPECT_NE(expression_edit_key(target, photo(6, 8), c, 0), expression_edit_key(target, small, c, 0));
  // A pixel key the caller hashed once stands for the pixels' own.
  ExpressionEditTarget hashed = target;
  hashed.pixels_key = lp_image_key(small);
  EXPECT_EQ(expression_edit_key(hashed, small, c, 0), expression_edit_key(target, small, c, 0));
}

}  // namespace
}  // namespace zv::live_portrait
