#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cmath>
#include <functional>
#include <memory>

#include "common/inference/model_loader.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/skin/flaw_outline.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"
#include "portrait_retouching/skin/portrait_smoothing.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv {
namespace {

using inference_testing::model_path;

std::shared_ptr<SessionSlot> slot_for(const char* id, const char* file) {
  auto session = onnx_runtime::create_session_from_file(id, model_path(file));
  EXPECT_TRUE(session.ok()) << file;
  return session.ok() ? std::make_shared<SessionSlot>(std::move(*session)) : nullptr;
}

Rgb8Image flat_rgb8(uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
    for (int c = 0; c < 3; ++c) img.data[i * 3 + c] = rgb[c];
  return img;
}

// ---- blemishes --------------------------------------------------------------

TEST(FlawRemoval, WeightThresholdsAndTileLayout) {
  for (auto [p, m] : {std::pair{0.3499f, 0.0f}, {0.35f, 0.35f}, {0.49f, 0.49f}, {0.5f, 1.0f}, {0.99f, 1.0f}})
    EXPECT_EQ(flaw_removal::blemish_weight(p), m) << p;
  using Grid = std::pair<uint32_t, uint32_t>;  // tile rows, tile columns
  EXPECT_EQ(flaw_removal::tile_grid(512, 512), (Grid{1, 1}));
  EXPECT_EQ(flaw_removal::tile_grid(512, 513), (Grid{2, 1}));
  EXPECT_EQ(flaw_removal::tile_grid(513, 512), (Grid{1, 2}));
  EXPECT_EQ(flaw_removal::tile_grid(1, 1), (Grid{1, 1}));
  EXPECT_EQ(flaw_removal::tile_grid(6000, 4000), (Grid{8, 12}));
}

TEST(FlawRemoval, BoxBlurCutsItsWindowAtTheBorders) {
  Rgb8Image img{3, 3, {}};
  for (uint8_t v : {10, 20, 30, 40, 50, 60, 70, 80, 91}) img.data.insert(img.data.end(), {v, v, v});
  EXPECT_EQ(flaw_removal::box_mean_3x3(img, 0, 0, 0), (10 + 20 + 40 + 50) / 4);            // corner: 4 pixels
  EXPECT_EQ(flaw_removal::box_mean_3x3(img, 0, 1, 1), (10 + 20 + 30 + 40 + 50 + 60) / 6);  // edge: 6
  EXPECT_EQ(flaw_removal::box_mean_3x3(img, 1, 1, 2), (450 + 1) / 9);                     // centre: 9, truncated
}

TEST(FlawRemoval, OnlyCompactBlemishesAreKept) {
  // Each case one run of changed pixels on a 200 × 200 photo, the longest
  // blemish 40 pixels.
  struct Case {
    const char* name;
    std::function<bool(uint32_t, uint32_t)> at;
    bool kept;
  } cases[] = {
      {"a round spot", [](uint32_t y, uint32_t x) { return std::hypot(float(x) - 50, float(y) - 50) < 8; }, true},
      {"a spot as long as the longest", [](uint32_t y, uint32_t x) { return x >= 10 && x < 50 && y >= 10 && y < 30; },
       true},
      {"a crease", [](uint32_t y, uint32_t x) { return x >= 10 && x < 40 && y >= 10 && y < 21; }, false},
      {"longer than the longest", [](uint32_t y, uint32_t x) { return x >= 10 && x < 51 && y >= 10 && y < 40; }, false},
      {"a fold across, one pixel wide", [](uint32_t y, uint32_t x) { return x >= 10 && x < 40 && y == x; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flaw_removal::FlawPixels found(200, 200);
    const uint8_t grey[3] = {9, 9, 9};
    std::size_t painted = 0;
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 0; x < 200; ++x)
        if (c.at(y, x)) found.add_run(y, x, grey, 1), ++painted;
    flaw_removal::keep_compact_blemishes(found, 40);
    EXPECT_EQ(found.pixels(), c.kept ? painted : 0u);
  }
}

TEST(FlawRemoval, ABlobGivenBackForItsShapeKeepsItsRoundDarkCoresByThePhoto) {
  // The flags of two dark spots whose rims join, and of a spot and the
  // fold it lies on, make blobs twice as long as wide. Seen with the photo,
  // each spot's core with a rim is a blemish of its own, the fold (fainter
  // than a spot) not; a fold alone keeps nothing.
  const std::array<uint8_t, 3> skin{200, 150, 130}, dark{110, 75, 65}, crease{170, 125, 108};
  auto disc = [](float cx, float cy, float r) {
    return [=](uint32_t y, uint32_t x) { return std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) < r; };
  };
  const auto fold = [](uint32_t y, uint32_t x) { return y >= 99 && y < 102 && x >= 20 && x < 180; };
  struct Case {
    const char* name;
    std::function<bool(uint32_t, uint32_t)> dark_at, flagged;
    std::vector<std::pair<float, float>> spots;  // centres of the cores that must be kept
    bool folded = true;                          // the fold painted under them
  } cases[] = {
      {"two spots joined by their rims", [&](uint32_t y, uint32_t x) { return disc(60, 60, 6)(y, x) || disc(82, 60, 6)(y, x); },
       [&](uint32_t y, uint32_t x) { return disc(60, 60, 9)(y, x) || disc(82, 60, 9)(y, x) || (y >= 55 && y < 65 && x >= 60 && x < 82); },
       {{60, 60}, {82, 60}}, false},
      {"a spot on a fold", [&](uint32_t y, uint32_t x) { return disc(100, 100, 6)(y, x); },
       [&](uint32_t y, uint32_t x) { return disc(100, 100, 9)(y, x) || (y >= 97 && y < 104 && x >= 70 && x < 130); },
       {{100, 100}}},
      {"a fold alone", [](uint32_t, uint32_t) { return false; }, [](uint32_t y, uint32_t x) { return y >= 97 && y < 104 && x >= 70 && x < 130; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb8Image img = flat_rgb8(200, 200, skin);
    flaw_removal::FlawPixels found(200, 200);
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 0; x < 200; ++x) {
        uint8_t* p = &img.data[(std::size_t(y) * 200 + x) * 3];
        if (c.folded && fold(y, x)) std::copy(crease.begin(), crease.end(), p);
        if (c.dark_at(y, x)) std::copy(dark.begin(), dark.end(), p);
        if (c.flagged(y, x)) found.add_run(y, x, skin.data(), 1);
      }
    flaw_removal::FlawPixels blind = found;
    flaw_removal::keep_compact_blemishes(blind, 64);
    EXPECT_TRUE(blind.empty()) << "without the photo the blob goes back whole";
    flaw_removal::keep_compact_blemishes(found, 64, {}, &img);
    std::vector<std::size_t> in_core(c.spots.size(), 0);
    std::size_t far = 0;
    found.for_each_pixel([&](uint32_t y, uint32_t x) {
      bool near = false;
      for (std::size_t i = 0; i < c.spots.size(); ++i) {
        const float d = std::hypot(float(x) + 0.5f - c.spots[i].first, float(y) + 0.5f - c.spots[i].second);
        in_core[i] += d < 6 ? 1 : 0;
        near = near || d < 10;
      }
      far += near ? 0 : 1;
    });
    for (std::size_t i = 0; i < c.spots.size(); ++i) EXPECT_GE(in_core[i], 100u) << "spot " << i;  // a disc of 6: 113
    EXPECT_EQ(far, 0u) << "kept beyond the spots' rims";
  }
}

TEST(FlawRemoval, OnlyBlemishesDarkerThanTheSkinAllRoundAreKept) {
  // Each case paints a 200 x 200 photo of skin and flags one blob of it,
  // as the detector's mask would: a spot is darker than the skin on every
  // side (but one, where a lip may lie), a piece of a fold or a shadow's
  // edge is not, and a spot's blob may not run far along a crease: there
  // only its round dark core, with a rim, is kept.
  const std::array<uint8_t, 3> skin{200, 150, 130}, dark{120, 80, 70}, lip{170, 70, 80}, crease{170, 125, 108};
  auto in_disc = [](float cx, float cy, float r) {
    return [=](uint32_t y, uint32_t x) { return std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) < r; };
  };
  auto none = [](uint32_t, uint32_t) { return false; };
  struct Case {
    const char* name;
    std::function<bool(uint32_t, uint32_t)> dark_at, lip_at, flagged;  // a lip's colour, or a crease's with `creased`
    enum { All, None, Core } kept;
    bool creased = false;
  } cases[] = {
      {"a round spot", in_disc(60, 60, 6), none, in_disc(60, 60, 8), Case::All},
      {"a spot beside a lip's corner", in_disc(60, 60, 6),
       [](uint32_t y, uint32_t x) { return x >= 72 && x < 110 && y >= 57 && y < 64; }, in_disc(60, 60, 8), Case::All},
      {"a spot cut by the photo's edge", in_disc(2, 100, 6), none, in_disc(2, 100, 8), Case::All},
      {"a piece of a fold", [](uint32_t y, uint32_t x) { return std::abs(int(x) - int(y)) <= 3; }, none,
       [](uint32_t y, uint32_t x) { return std::abs(int(x) - int(y)) <= 4 && x >= 94 && x < 106; }, Case::None},
      {"a spot with a crease's tail flagged",
       in_disc(60, 60, 5), [](uint32_t y, uint32_t x) { return y >= 59 && y < 61 && x >= 60 && x < 130; }, [&](uint32_t y, uint32_t x) { return in_disc(60, 60, 7)(y, x) || (y >= 58 && y < 62 && x >= 60 && x < 100); },
       Case::Core, true},
      {"a shadow's edge", [](uint32_t y, uint32_t) { return y >= 100; }, none,
       [](uint32_t y, uint32_t x) { return y >= 96 && y < 106 && x >= 95 && x < 105; }, Case::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb8Image img = flat_rgb8(200, 200, skin);
    flaw_removal::FlawPixels found(200, 200);
    std::size_t flagged = 0;
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 0; x < 200; ++x) {
        uint8_t* p = &img.data[(std::size_t(y) * 200 + x) * 3];
        if (c.lip_at(y, x)) std::copy((c.creased ? crease : lip).begin(), (c.creased ? crease : lip).end(), p);
        if (c.dark_at(y, x)) std::copy(dark.begin(), dark.end(), p);
        if (c.flagged(y, x)) found.add_run(y, x, skin.data(), 1), ++flagged;
      }
    flaw_removal::keep_blemishes_standing_out(found, img);
    if (c.kept != Case::Core) {
      EXPECT_EQ(found.pixels(), c.kept == Case::All ? flagged : 0u);
      continue;
    }
    std::size_t core = 0, tail = 0, dark_flagged = 0;
    found.for_each_pixel([&](uint32_t y, uint32_t x) {
      core += c.dark_at(y, x) ? 1 : 0;
      tail += x >= 75 ? 1 : 0;
    });
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 0; x < 200; ++x) dark_flagged += c.dark_at(y, x) && c.flagged(y, x) ? 1 : 0;
    EXPECT_EQ(core, dark_flagged);
    EXPECT_EQ(tail, 0u);
  }
}

TEST(FlawRemoval, SpotsJoinedByANarrowNeckAreJudgedApart) {
  // Two round spots 30 pixels apart, joined by their rims along a line one
  // pixel wide: as one run they were longer than the longest (40) and both
  // went back. Each is its own blemish; the line alone is no blemish.
  flaw_removal::FlawPixels found(200, 200);
  const uint8_t grey[3] = {9, 9, 9};
  std::size_t in_spots = 0;
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 200; ++x) {
      const bool spot = std::hypot(float(x) - 50, float(y) - 50) < 8 || std::hypot(float(x) - 80, float(y) - 50) < 8;
      const bool neck = y == 50 && x > 50 && x < 80;
      if (spot || neck) found.add_run(y, x, grey, 1);
      in_spots += spot ? 1 : 0;
    }
  flaw_removal::keep_compact_blemishes(found, 40);
  std::size_t kept_in_spots = 0, kept_on_neck = 0;
  found.for_each_pixel([&](uint32_t y, uint32_t x) {
    const bool spot = std::hypot(float(x) - 50, float(y) - 50) < 8 || std::hypot(float(x) - 80, float(y) - 50) < 8;
    (spot ? kept_in_spots : kept_on_neck) += 1;
  });
  EXPECT_EQ(kept_in_spots, in_spots);
  // The neck's pixels beside each spot go with it; its middle goes back.
  EXPECT_LE(kept_on_neck, 2u);
}

// Two red spots of 20 x 20 on a 512 x 512 photo, at columns 140 and 340 of
// rows 240-259.
Rgb8Image two_red_spots() {
  Rgb8Image img = flat_rgb8(512, 512, {100, 60, 100});
  for (uint32_t y = 240; y < 260; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      img.data[(std::size_t(y) * 512 + 140 + x) * 3] = 255;
      img.data[(std::size_t(y) * 512 + 340 + x) * 3] = 255;
    }
  return img;
}

TEST(FlawRemoval, BarredPixelsAreNeverTaken) {
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  // Two red spots of 20 x 20 on a 512 x 512 photo; the first is barred (as a
  // lip or a nostril is on a face), the second not.
  Rgb8Image img = two_red_spots();
  flaw_removal::FillPlan plan;
  plan.barred.assign(512 * 512, 0);
  for (uint32_t y = 230; y < 270; ++y)
    for (uint32_t x = 130; x < 170; ++x) plan.barred[std::size_t(y) * 512 + x] = 1;
  auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
  ASSERT_TRUE(found.ok()) << found.message();
  std::size_t barred = 0, second = 0;
  found->for_each_pixel([&](uint32_t y, uint32_t x) {
    barred += plan.barred[std::size_t(y) * 512 + x];
    second += y >= 240 && y < 260 && x >= 340 && x < 360 ? 1 : 0;
  });
  EXPECT_EQ(barred, 0u);
  EXPECT_GT(second, 20u * 20u / 2);
}

TEST(FlawRemoval, KnownHolesAreFilledAsTheyComeWithoutTheDetector) {
  // A detector whose output is too short fails if it runs; with the holes
  // known it does not. The holes: a red spot of 20 x 20 and a line 2 x 60
  // (which the shape rules would give back), a corner of the spot barred; a
  // second red spot outside them keeps its bytes.
  auto detection = slot_for("flaw_detection", "flaw_detection_short.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  Rgb8Image img = two_red_spots();
  flaw_removal::FillPlan plan;
  plan.holes.assign(512 * 512, 0);
  plan.barred.assign(512 * 512, 0);
  std::size_t holes = 0;
  for (uint32_t y = 0; y < 512; ++y)
    for (uint32_t x = 0; x < 512; ++x) {
      const bool spot = y >= 238 && y < 262 && x >= 138 && x < 162, line = y >= 100 && y < 102 && x >= 200 && x < 260;
      const bool barred = y >= 238 && y < 242 && x >= 138 && x < 142;
      plan.holes[std::size_t(y) * 512 + x] = spot || line ? 1 : 0;
      plan.barred[std::size_t(y) * 512 + x] = barred ? 1 : 0;
      holes += (spot || line) && !barred ? 1 : 0;
    }
  auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
  ASSERT_TRUE(found.ok()) << found.message();
  std::size_t in_holes = 0, elsewhere = 0;
  found->for_each_pixel([&](uint32_t y, uint32_t x) {
    const std::size_t i = std::size_t(y) * 512 + x;
    (plan.holes[i] != 0 && plan.barred[i] == 0 ? in_holes : elsewhere) += 1;
  });
  EXPECT_EQ(in_holes, holes);
  EXPECT_EQ(elsewhere, 0u);
}

TEST(FlawRemoval, TheDetectorSeesSkinWhereTheFeaturesAreBarred) {
  // A red lip of 40 x 20 on a 300 x 200 photo, barred with a pixel round
  // it: the detector sees the skin about it there instead (a lip or an open
  // mouth seen as it is crowded the spots beside it out), so nothing is
  // found and the fill, which would fail, never runs.
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "double.onnx");
  ASSERT_TRUE(detection && inpainting);
  Rgb8Image img = flat_rgb8(300, 200, {120, 90, 80});
  flaw_removal::FillPlan plan;
  plan.barred.assign(300 * 200, 0);
  for (uint32_t y = 90; y < 110; ++y)
    for (uint32_t x = 130; x < 170; ++x) img.data[(std::size_t(y) * 300 + x) * 3] = 255;
  for (uint32_t y = 89; y < 111; ++y)
    for (uint32_t x = 129; x < 171; ++x) plan.barred[std::size_t(y) * 300 + x] = 1;
  log::testing::ScopedCapture capture;
  auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(capture.count(log::Level::Info, "未检测到瑕疵"), 1u);
  // Not barred, the same lip is flagged by the detector.
  log::testing::ScopedCapture unbarred_log;
  auto unbarred = flaw_removal::find_flaw_pixels(img, *detection, *inpainting);
  EXPECT_EQ(unbarred_log.count(log::Level::Info, "检测到瑕疵像素: "), 1u);
}

TEST(FlawRemoval, TheDetectorSeesTheViewWithItsLumaLifted) {
  // The stand-in detector flags a view pixel whose red is 242 or more. A
  // 12 x 12 patch of (150, 60, 60) (luma 87) on skin of (60, 30, 30) (luma
  // 39): lifted 2.5 times, each channel gains 1.5 times the luma, the
  // patch's red reaches 255 and the skin's 118; lifted 1.6 times, the
  // patch's red is 202. A lift under 1 is none.
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  Rgb8Image img = flat_rgb8(300, 200, {60, 30, 30});
  for (uint32_t y = 94; y < 106; ++y)
    for (uint32_t x = 144; x < 156; ++x) {
      uint8_t* p = &img.data[(std::size_t(y) * 300 + x) * 3];
      p[0] = 150, p[1] = 60, p[2] = 60;
    }
  for (const auto& [lift, found_it] : {std::pair{1.0f, false}, std::pair{0.5f, false}, std::pair{1.6f, false},
                                       std::pair{2.5f, true}}) {
    SCOPED_TRACE(lift);
    flaw_removal::FillPlan plan;
    plan.lift = lift;
    auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
    ASSERT_TRUE(found.ok()) << found.message();
    std::size_t inside = 0;
    found->for_each_pixel([&](uint32_t y, uint32_t x) { inside += y >= 94 && y < 106 && x >= 144 && x < 156 ? 1 : 0; });
    if (found_it) {
      EXPECT_GT(inside, 12u * 12u / 2);
      // The skin about it stays under the detector's red, lifted or not.
      EXPECT_LE(found->pixels(), 16u * 16u);
    } else {
      EXPECT_EQ(found->pixels(), 0u);
    }
  }
}

TEST(FlawRemoval, NothingDetectedReturnsTheInputWithoutInpainting) {
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  // A model that cannot take the inpainting inputs: any call would fail.
  auto inpainting = slot_for("flaw_inpainting", "double.onnx");
  ASSERT_TRUE(detection && inpainting);
  Rgb8Image img = flat_rgb8(300, 200, {120, 90, 80});
  img.data[5] = 7;
  log::testing::ScopedCapture capture;
  auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting);
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(capture.count(log::Level::Info, "未检测到瑕疵"), 1u);
}

TEST(FlawRemoval, FillsBlemishesAcrossTilesAndKeepsTheRest) {
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  // 512 wide and 520 high: two tiles, one above the other. A red spot at
  // rows 240..259 and another straddling the tile seam at rows 500..519,
  // both 20 wide. Green 60 is a byte the model's scale and back would lower
  // by one.
  Rgb8Image img = flat_rgb8(512, 520, {100, 60, 100});
  auto paint = [&](uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y <= y1; ++y)
      for (uint32_t x = 140; x < 160; ++x) img.data[(std::size_t(y) * 512 + x) * 3] = 255;
  };
  paint(240, 259);
  paint(500, 519);
  log::testing::ScopedCapture capture;
  auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting);
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_EQ(capture.count(log::Level::Info, "检测到瑕疵像素: "), 1u);
  Rgb8Image cleaned = img;
  found->apply(cleaned);
  const Rgb8Image* out = &cleaned;
  // Full blemish in a flat region: the fill (model value 0.5 → byte 191) and
  // no texture term, since the input equals its 3 × 3 mean there.
  for (uint32_t y : {250u, 505u, 518u}) {
    const std::size_t k = (std::size_t(y) * 512 + 150) * 3;
    EXPECT_EQ(out->data[k], 191) << y;
    EXPECT_EQ(out->data[k + 1], 191) << y;
  }
  // Away from the blemishes, in their tiles too, every byte is the input's.
  std::size_t changed = 0;
  for (uint32_t y = 0; y < 520; ++y)
    for (uint32_t x = 0; x < 512; ++x) {
      const std::size_t k = (std::size_t(y) * 512 + x) * 3;
      const bool red = img.data[k] == 255;
      if (!red) {
        EXPECT_EQ(out->data[k], 100) << x << "," << y;
        EXPECT_EQ(out->data[k + 1], 60) << x << "," << y;
      }
      changed += out->data[k] != img.data[k] || out->data[k + 1] != img.data[k + 1];
    }
  // Only the blemishes' pixels are kept, and they are what changed.
  EXPECT_GT(changed, 0u);
  EXPECT_LE(changed, found->pixels());
  EXPECT_LE(found->pixels(), std::size_t(20 + 20) * 20);
}

// On a photo wider than the view a cell covers several pixels: a blemish's
// weight fades over half a cell beyond its cells, so a fill that goes on
// along a crease ends softly instead of in a straight line at a cell's edge.
TEST(FlawRemoval, ABlemishsMaskFadesPastItsCellsOnALargePhoto) {
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  // 3072 wide (cells of four columns) and 768 high: a red square over
  // cells 250 ... 259 of rows 300 ... 339.
  Rgb8Image img = flat_rgb8(3072, 768, {100, 60, 100});
  for (uint32_t y = 300; y < 340; ++y)
    for (uint32_t x = 1000; x < 1040; ++x) img.data[(std::size_t(y) * 3072 + x) * 3] = 255;
  auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting);
  ASSERT_TRUE(found.ok()) << found.message();
  uint32_t first = UINT32_MAX, last = 0;
  found->for_each_pixel([&](uint32_t row, uint32_t col) {
    if (row != 320) return;
    first = std::min(first, col);
    last = std::max(last, col);
  });
  // Half a cell, two columns, either side; not the cell beyond.
  EXPECT_EQ(first, 998u);
  EXPECT_EQ(last, 1041u);
}

// Six tiles (1100 × 600: 3 columns, 2 rows), a blemish in each of its own
// colour and two across seams. However many tiles run at once (a group of
// four crosses the tile rows) the bytes are the same; a tile left out keeps
// its own bytes and changes nothing elsewhere.
TEST(FlawRemoval, TilesSideBySideOrLeftOutKeepEveryOtherByte) {
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  Rgb8Image img = flat_rgb8(1100, 600, {100, 60, 100});
  std::vector<std::array<uint32_t, 4>> painted;
  auto paint = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint8_t green) {
    painted.push_back({x0, x1, y0, y1});
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) {
        img.data[(std::size_t(y) * 1100 + x) * 3] = 255;
        img.data[(std::size_t(y) * 1100 + x) * 3 + 1] = green;
      }
  };
  for (uint32_t t = 0; t < 6; ++t) paint(100 + (t % 3) * 400, 160 + (t % 3) * 400, 100 + (t / 3) * 400,
                                         150 + (t / 3) * 400, uint8_t(20 + 30 * t));
  paint(490, 540, 300, 340, 90);   // across the seam of columns 0 and 1
  paint(700, 760, 490, 530, 150);  // across the seam of rows 0 and 1
  const auto cleaned = [&](const flaw_removal::FillPlan& plan) {
    auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
    EXPECT_TRUE(found.ok()) << found.message();
    Rgb8Image out = img;
    if (found.ok()) found->apply(out);
    return out;
  };
  const Rgb8Image one = cleaned({});
  ASSERT_NE(one.data, img.data);
  for (unsigned in_flight : {2u, 4u, 9u}) {
    flaw_removal::FillPlan plan;
    plan.in_flight = in_flight;
    EXPECT_EQ(cleaned(plan).data, one.data) << in_flight;
  }
  // Tiles (0, 1) and (1, 2) left out: a blemish reaching into one goes
  // back whole, not cut straight at the tile's edge.
  const auto left_out = [](uint32_t row, uint32_t col) { return (row == 0 && col == 1) || (row == 1 && col == 2); };
  const auto across = [&](uint32_t x, uint32_t y) {
    return std::any_of(painted.begin(), painted.end(), [&](const std::array<uint32_t, 4>& r) {
      const bool reaches_out = left_out(r[2] / 512, r[0] / 512) || left_out(r[2] / 512, (r[1] - 1) / 512) ||
                               left_out((r[3] - 1) / 512, r[0] / 512) || left_out((r[3] - 1) / 512, (r[1] - 1) / 512);
      return reaches_out && x + 8 >= r[0] && x < r[1] + 8 && y + 8 >= r[2] && y < r[3] + 8;
    });
  };
  flaw_removal::FillPlan plan;
  plan.wanted = [&](uint32_t row, uint32_t col) { return !left_out(row, col); };
  plan.in_flight = 3;
  const Rgb8Image some = cleaned(plan);
  std::size_t kept = 0, changed = 0;
  for (uint32_t y = 0; y < 600; ++y)
    for (uint32_t x = 0; x < 1100; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t k = (std::size_t(y) * 1100 + x) * 3 + std::size_t(c);
        const bool out = left_out(y / 512, x / 512) || across(x, y);
        EXPECT_EQ(some.data[k], out ? img.data[k] : one.data[k]) << x << "," << y;
        kept += out && one.data[k] != img.data[k];
        changed += !out && one.data[k] != img.data[k];
      }
  EXPECT_GT(kept, 0u);  // the tiles left out did have blemishes to fill
  EXPECT_GT(changed, 0u);
}

// A tile whose flags the filters drop all (a fold longer than any blemish)
// is not filled: the fill would be thrown away. The kept spot's tile is, and
// its bytes are those it has when it is the only tile there is to fill.
TEST(FlawRemoval, OnlyTilesHoldingABlemishTheFiltersKeepAreFilled) {
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto inpainting = slot_for("flaw_inpainting", "flaw_inpainting.onnx");
  ASSERT_TRUE(detection && inpainting);
  Rgb8Image img = flat_rgb8(1100, 600, {100, 60, 100});
  const auto paint = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) img.data[(std::size_t(y) * 1100 + x) * 3] = 255;
  };
  paint(200, 220, 200, 220);   // a spot in tile (0, 0)
  paint(820, 1060, 540, 548);  // a fold 240 long, across tiles (1, 1) and (1, 2)
  for (const bool standing_out : {false, true}) {
    flaw_removal::FillPlan plan;
    plan.only_standing_out = standing_out;
    log::testing::ScopedCapture capture;
    auto found = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
    ASSERT_TRUE(found.ok()) << found.message();
    EXPECT_EQ(capture.count(log::Level::Info, "祛瑕疵填补区块: 1/3"), 1u) << standing_out;
    Rgb8Image out = img;
    found->apply(out);
    EXPECT_EQ(out.data[(std::size_t(210) * 1100 + 210) * 3 + 1], 191) << standing_out;
    bool fold_kept = true;
    for (uint32_t y = 512; y < 600; ++y)
      for (uint32_t x = 512; x < 1100; ++x)
        fold_kept = fold_kept && out.data[(std::size_t(y) * 1100 + x) * 3] == img.data[(std::size_t(y) * 1100 + x) * 3];
    EXPECT_TRUE(fold_kept) << standing_out;
    // The same spot with the fold's tile never chosen: the same bytes.
    plan.wanted = [](uint32_t row, uint32_t col) { return row == 0 && col == 0; };
    auto alone = flaw_removal::find_flaw_pixels(img, *detection, *inpainting, plan);
    ASSERT_TRUE(alone.ok()) << alone.message();
    Rgb8Image out_alone = img;
    alone->apply(out_alone);
    EXPECT_EQ(out.data, out_alone.data) << standing_out;
  }
}

TEST(FlawRemoval, ShortModelOutputsAreErrorsOfTheirModel) {
  auto short_detection = slot_for("flaw_detection", "flaw_detection_short.onnx");
  auto detection = slot_for("flaw_detection", "flaw_detection.onnx");
  auto short_inpainting = slot_for("flaw_inpainting", "flaw_inpainting_short.onnx");
  ASSERT_TRUE(short_detection && detection && short_inpainting);
  Rgb8Image img = flat_rgb8(64, 64, {255, 100, 100});
  auto a = flaw_removal::find_flaw_pixels(img, *short_detection, *short_inpainting);
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.message().find("model=flaw_detection"), std::string::npos) << a.message();
  EXPECT_NE(a.message().find("输出格式错误"), std::string::npos) << a.message();
  auto b = flaw_removal::find_flaw_pixels(img, *detection, *short_inpainting);
  ASSERT_FALSE(b.ok());
  EXPECT_NE(b.message().find("model=flaw_inpainting"), std::string::npos) << b.message();
}

// ---- portrait generator -----------------------------------------------------

TEST(PortraitSmoothing, TheGeneratorIsRequired) {
  inference_testing::reset_registry();
  auto missing = abpn_smoothing::required_portrait_generator();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "portrait_generator 未加载");
  ASSERT_TRUE(api::load_model("portrait_generator", model_path("portrait_generator.onnx"), "").ok());
  auto loaded = abpn_smoothing::required_portrait_generator();
  ASSERT_TRUE(loaded.ok());
  auto layer = abpn_smoothing::smooth_with_portrait_generator(**loaded, flat_rgb8(8, 8, {128, 128, 128}));
  EXPECT_TRUE(layer.ok());
  inference_testing::reset_registry();
}

TEST(PortraitSmoothing, BoxFactorsBeforeTheModelResize) {
  using F = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(abpn_smoothing::box_factors(2047, 2047), (F{1, 1}));
  EXPECT_EQ(abpn_smoothing::box_factors(2048, 1000), (F{2, 1}));
  EXPECT_EQ(abpn_smoothing::box_factors(6000, 4000), (F{5, 3}));
}

TEST(PortraitSmoothing, LayerComesBackAtTheImageSize) {
  auto colour = slot_for("portrait_generator", "portrait_generator.onnx");
  auto grey = slot_for("portrait_generator", "portrait_generator_grey.onnx");
  ASSERT_TRUE(colour && grey);
  // A flat image: every layer value is 0.5 + 0.25 × the model-scale value.
  const Rgb8Image img = flat_rgb8(300, 170, {255, 128, 0});
  auto layer = abpn_smoothing::smooth_with_portrait_generator(*colour, img);
  ASSERT_TRUE(layer.ok()) << layer.message();
  EXPECT_EQ(layer->shape, (std::vector<int64_t>{1, 3, 170, 300}));
  const std::size_t plane = 300 * 170;
  EXPECT_NEAR(layer->data[0], 0.75f, 1e-4);
  EXPECT_NEAR(layer->data[plane + 5000], 0.5f + 0.25f * (128.0f / 255.0f - 0.5f) * 2.0f, 1e-4);
  EXPECT_NEAR(layer->data[2 * plane + plane - 1], 0.25f, 1e-4);
  auto one = abpn_smoothing::smooth_with_portrait_generator(*grey, img);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->shape, (std::vector<int64_t>{1, 1, 170, 300}));
}

TEST(PortraitSmoothing, OutputsWithFewerThanFourDimensionsAreRefused) {
  auto flat = slot_for("portrait_generator", "portrait_generator_flat.onnx");
  ASSERT_TRUE(flat);
  auto layer = abpn_smoothing::smooth_with_portrait_generator(*flat, flat_rgb8(64, 64, {1, 2, 3}));
  ASSERT_FALSE(layer.ok());
  EXPECT_EQ(layer.message(), "pred_mg 输出维度不足 4");
}

TEST(PortraitSmoothing, BodyBlendCases) {
  // At 500 × 500 the feather mask is sampled exactly: 0 in the first row and column.
  constexpr uint32_t kSide = 500;
  const WorkingRgb img = testing::display_image(kSide, kSide, 0.6f, 0.4f, 0.3f);
  auto layer_of = [](std::size_t c, float v) {
    return FloatTensor{{1, int64_t(c), kSide, kSide}, std::vector<float>(c * kSide * kSide, v)};
  };
  const FloatMask full(kSide, kSide, 1.0f);
  // Blended over a copy of the image, as the export blends over its photo.
  auto blend = [&](const FloatTensor& layer, float strength, const FloatMaskView& mask) -> Result<WorkingRgb> {
    WorkingRgb out = img;
    if (auto done = abpn_smoothing::blend_body_smoothing(out, layer, strength, mask); !done) return done.error();
    return out;
  };
  auto pixel_kept = [&](const WorkingRgb& out, std::size_t x, std::size_t y) {
    for (int c = 0; c < 3; ++c)
      if (std::fabs(out.data[(y * kSide + x) * 3 + c] - img.data[(y * kSide + x) * 3 + c]) > 1e-5f) return false;
    return true;
  };
  // A neutral layer, or strength 0, leaves the encoded value unchanged.
  for (auto [value, strength] : {std::pair{0.5f, 1.0f}, {0.9f, 0.0f}}) {
    auto out = blend(layer_of(3, value), strength, full);
    ASSERT_TRUE(out.ok());
    for (std::size_t i = 0; i < img.data.size(); ++i) ASSERT_NEAR(out->data[i], img.data[i], 1e-5) << i;
  }
  // A lightening one-channel layer changes the centre but not where the
  // feather is 0 or the mask is 0 (a negative mask acts as 0).
  FloatMask body = full;
  body.at(250, 300) = 0.0f;
  body.at(250, 301) = -2.0f;
  auto lit = blend(layer_of(1, 0.8f), 1.0f, body);
  ASSERT_TRUE(lit.ok());
  const auto centre = testing::display_of(*lit, 250, 250);
  EXPECT_NEAR(centre[0], 2 * 0.8f * 0.6f + (1 - 1.6f) * 0.36f, 1e-4);  // soft light of 0.8 over 0.6
  EXPECT_NEAR(centre[2], 2 * 0.8f * 0.3f + (1 - 1.6f) * 0.09f, 1e-4);  // one channel serves all three
  EXPECT_TRUE(pixel_kept(*lit, 0, 250));
  EXPECT_TRUE(pixel_kept(*lit, 250, 0));
  EXPECT_TRUE(pixel_kept(*lit, 300, 250));
  EXPECT_TRUE(pixel_kept(*lit, 301, 250));

  auto wrong_mask = blend(layer_of(3, 0.5f), 1.0f, FloatMask(kSide, kSide + 1));
  ASSERT_FALSE(wrong_mask.ok());
  EXPECT_EQ(wrong_mask.message(), "body_mask 尺寸与图不一致");
  auto wrong_layer = blend(layer_of(2, 0.5f), 1.0f, full);
  ASSERT_FALSE(wrong_layer.ok());
  EXPECT_EQ(wrong_layer.message(), "portrait_generator 图层与图像尺寸不一致");
}

}  // namespace
}  // namespace zv
