#include "optimal_group_photo/smart_replace.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"
#include "optimal_group_photo/composition_cache_ops.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ct = live_portrait::chain_testing;

using ct::face_with_dense;

// The donor path names no real file. The donor pixels reach identity_enhance as a decoded image,
// so a successful run shows that the path was not needed for reading them.
bridge::OgpReplaceOp smart_op(int32_t mode, bool identity) {
  bridge::OgpReplaceOp op;
  op.donorImagePath = "/no/such/donor.jpg";
  op.donorFace = face_with_dense(300, 260, 70);
  op.fusionMode = mode;
  op.identityEnhance = identity;
  op.expressionWeight = 1.0f;
  op.faceSharpenAmount = 0.2f;
  op.replaceRange = 2.3f;
  return op;
}

// Modes outside the known range, negative ones included, fall back to Smart and are not reported
// as errors.
TEST(ReplaceMethod, OnlyOneAndTwoLeaveTheSmartReplacement) {
  const std::pair<int32_t, ReplaceMethod> cases[] = {{0, ReplaceMethod::Smart},          {1, ReplaceMethod::Direct},
                                                     {2, ReplaceMethod::ExpressionEdit}, {5, ReplaceMethod::Smart},
                                                     {-1, ReplaceMethod::Smart},         {3, ReplaceMethod::Smart}};
  for (const auto& [mode, method] : cases) EXPECT_EQ(replace_method(mode), method) << mode;
}

TEST(IdentityEnhance, ExpressionEditWithoutControlsFailsBeforeAnyLandmarkWork) {
  // With the landmark model gone and a face without points, any landmark work would end in a
  // different error. Getting the message about missing controls therefore proves that this check
  // comes first.
  model_registry::remove_model_handle("landmark_106");
  bridge::OgpReplaceOp op = smart_op(2, false);
  bridge::FaceDetection bare;  // no points: landmarks would need the missing model
  bare.box = {10, 10, 50, 60};
  const DecodedImage img = DecodedImage::from_rgb8(ct::photo(200, 200));
  auto r = identity_enhance("/no/such/base.jpg", img, img, bare, op);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "表情编辑缺少 expression_controls");
}

class SmartReplaceOnStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    ASSERT_TRUE(ct::load_set("smart_replace").ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }
  const DecodedImage base_ = DecodedImage::from_rgb8(ct::photo(640, 560));
  const DecodedImage donor_ = DecodedImage::from_rgb8(ct::photo(640, 560, 60));
  const bridge::FaceDetection target_ = face_with_dense(320, 280, 80);
};

TEST_F(SmartReplaceOnStandIns, FusionModeFiveIsTheSmartReplacement) {
  auto zero = identity_enhance("/no/such/base.jpg", base_, donor_, target_, smart_op(0, false));
  ASSERT_TRUE(zero.ok()) << zero.message();
  auto five = identity_enhance("/no/such/base.jpg", base_, donor_, target_, smart_op(5, false));
  ASSERT_TRUE(five.ok()) << five.message();
  // Equal bytes and an equal rectangle show that mode 5 takes the same path as mode 0 and not
  // merely a similar one.
  EXPECT_EQ(five->image.data, zero->image.data);
  EXPECT_EQ(five->roi, zero->roi);
  ASSERT_TRUE(zero->mask.has_value());
  EXPECT_EQ(zero->mask->width, zero->roi.w);
  EXPECT_EQ(zero->mask->height, zero->roi.h);
  // The rectangle has to lie inside the 640 x 560 photo, since it is used below to cut the base.
  EXPECT_LE(zero->roi.x + zero->roi.w, 640u);
  EXPECT_LE(zero->roi.y + zero->roi.h, 560u);
  // The layer takes the rectangle alone, without a copy of the photo.
  EXPECT_TRUE(zero->roi_only);
  EXPECT_EQ(zero->image.width, zero->roi.w);
  EXPECT_EQ(zero->image.height, zero->roi.h);
  const Rgb8Image base = to_rgb8(base_);
  // The result covers just the rectangle, so it is compared with the same cut of the base and not
  // with the whole photo.
  EXPECT_NE(zero->image.data, crop(base, zero->roi.x, zero->roi.y, zero->roi.w, zero->roi.h).data)
      << "the pass changed the face";
}

// The identity stage needs a face found in the intermediate picture. When detection fails, the
// call still succeeds with the smart result and leaves one warning.
TEST_F(SmartReplaceOnStandIns, IdentityStageWithoutDetectorKeepsTheSmartResult) {
  auto plain = identity_enhance("/no/such/base.jpg", base_, donor_, target_, smart_op(0, false));
  ASSERT_TRUE(plain.ok()) << plain.message();
  // Capture starts after the plain run, so the count below belongs to the enhanced run alone.
  log::testing::ScopedCapture logs;
  auto enhanced = identity_enhance("/no/such/base.jpg", base_, donor_, target_, smart_op(0, true));
  ASSERT_TRUE(enhanced.ok()) << enhanced.message();
  EXPECT_EQ(enhanced->image.data, plain->image.data);
  EXPECT_EQ(logs.count(log::Level::Warn,
                       "[ogp] identity_enhance: 跳过贴脸，保留智能替换结果；中间图检测失败: 人脸检测模型未加载"),
            1u);
}

// A build that keeps nothing (a full-size export) leaves the base face's
// appearance features out of their cache and gives the same face.
TEST_F(SmartReplaceOnStandIns, ABuildThatKeepsNothingLeavesTheFaceFeaturesUncached) {
  // The cache is shared by the whole process. Without this, entries from earlier tests would upset
  // the exact counts of 0 and 1 below.
  clear_composition_caches();
  const Rgb8Image base = to_rgb8(base_), donor = to_rgb8(donor_);
  // The uncached run goes first: after a keeping run the cache would already hold an entry, and a
  // size of 0 could not be expected.
  auto dropped = identity_enhance("/no/such/base.jpg", base, donor, target_, smart_op(0, false), {false, {}});
  ASSERT_TRUE(dropped.ok()) << dropped.message();
  EXPECT_EQ(live_portrait::init_appearance_cache().size(), 0u);
  auto kept = identity_enhance("/no/such/base.jpg", base, donor, target_, smart_op(0, false), {true, {}});
  ASSERT_TRUE(kept.ok()) << kept.message();
  EXPECT_EQ(live_portrait::init_appearance_cache().size(), 1u);
  EXPECT_EQ(kept->image.data, dropped->image.data);
  clear_composition_caches();
}

// The floor is inclusive. A 10 x 2 box inside the 10 x 10 target gives 20 / 100 = 0.2 and passes;
// a height of 1.9999 gives 0.19999, which fails although the message rounds it to 0.200. Boxes
// that don't touch the target count as no face at all. Shifted by one pixel either way, a box
// scores 90 / 110, and the first of the two wins.
TEST(Rematch, BestOverlapFirstInDetectorOrderAndTheIouFloor) {
  const bridge::FaceBox target{0, 0, 10, 10};
  const auto det = [](float x, float y, float w, float h) {
    bridge::FaceDetection f;
    f.box = {x, y, w, h};
    return f;
  };
  const struct {
    std::vector<bridge::FaceDetection> found;
    std::optional<std::size_t> index;
    const char* cause;
  } cases[] = {
      {{}, std::nullopt, "智能替换后未检测到人脸"},
      {{det(50, 50, 10, 10), det(20, 0, 5, 5)}, std::nullopt, "智能替换后未检测到人脸"},
      {{det(0, 0, 10, 2)}, 0, ""},  // IoU exactly 0.2 passes
      {{det(0, 0, 10, 1.9999f)}, std::nullopt, "智能替换后重匹配 IoU 过低: 0.200 < 0.200"},
      {{det(0, 0, 10, 1.53f)}, std::nullopt, "智能替换后重匹配 IoU 过低: 0.153 < 0.200"},
      {{det(40, 40, 5, 5), det(1, 0, 10, 10), det(-1, 0, 10, 10)}, 1, ""},  // a tie keeps the earlier
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    const Rematch m = rematch_face(c.found, target);
    // The index counts within the detector's list, unrelated faces included: the tie row expects 1
    // because a far box comes first.
    EXPECT_EQ(m.index, c.index);
    EXPECT_EQ(m.skip_cause, c.cause);
  }
}

// The side is 1.8 times the box plus a margin of half that at both ends, at least 48 and at most
// what the picture holds. For the 40 x 40 box at 980, that is 72 + 2 x 36 = 144; centred on 1000
// it would start at 928 and run past the edge, so it moves back to 1000 - 144 = 856.
TEST(Rematch, SearchSquareAroundTheTarget) {
  const struct {
    bridge::FaceBox box;
    uint32_t w, h;
    uint32_t x, y, side;
  } cases[] = {
      {{100, 100, 50, 50}, 1000, 1000, 35, 35, 180},  // 1.8 × 50 = 90, margin 45
      {{100, 100, 0, 0}, 1000, 1000, 77, 77, 48},     // a zero box counts as 1 × 1
      {{5, 5, 40, 40}, 1000, 1000, 0, 0, 144},        // pushed inside at the corner
      {{980, 980, 40, 40}, 1000, 1000, 856, 856, 144},
      {{10, 10, 20, 20}, 30, 30, 0, 0, 30},  // a picture narrower than 48
  };
  for (const auto& c : cases) {
    const SearchSquare sq = identity_search_square(c.box, c.w, c.h);
    EXPECT_EQ(sq.x, c.x);
    EXPECT_EQ(sq.y, c.y);
    EXPECT_EQ(sq.side, c.side);
  }
}

// At (6, 5) the 4 x 3 patch ends exactly at column 10 and row 8, the size of the base. At x = 7 it
// would need column 11, and the whole paste is refused.
TEST(PastePatchIntoBase, FitsToTheLastPixelAndOneMoreFailsUntouched) {
  Rgb8Image base{10, 8, std::vector<uint8_t>(10 * 8 * 3, 0)};
  const Rgb8Image patch{4, 3, std::vector<uint8_t>(4 * 3 * 3, 200)};
  ASSERT_TRUE(paste_patch_into_base(base, patch, 6, 5).ok());
  // The bottom right pixel takes the patch colour, while row 4, just above the patch, stays black.
  EXPECT_EQ(base.data[(7 * 10 + 9) * 3], 200);
  EXPECT_EQ(base.data[(4 * 10 + 9) * 3], 0);
  // The copy is taken after the good paste, so the later comparison shows that a refused paste
  // writes nothing, not even the part that would fit.
  const auto before = base.data;
  auto r = paste_patch_into_base(base, patch, 7, 5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "OGP 贴回失败: The Image's dimensions are either too small or too large");
  EXPECT_EQ(base.data, before);
}

}  // namespace
}  // namespace zv::optimal_group_photo
