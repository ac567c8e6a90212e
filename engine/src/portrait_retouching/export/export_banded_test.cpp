// An export too large for the memory budget runs in bands: the planner's
// choice for a pixel count and the values, and the banded road's pixels
// against the whole image's on small photos with bands forced smaller than
// every halo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/png_encode.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/export/export_test_support.hpp"
#include "portrait_retouching/export/export_banded.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::retouch_export {
namespace {

namespace ti = testing_image;
using Params = bridge::PortraitRetouchParams;

constexpr uint64_t kMiB = 1ull << 20;

// A photographer's usual look, as the batch benchmark exports it: face
// and body smoothing, whitening, a graded tone with clarity and sharpening.
Params usual_look() {
  Params p;
  p.retouchDegree = 0.5f, p.retouchBodyDegree = 0.5f, p.skinWhiteningDegree = 0.4f;
  p.exposure = 0.2f, p.contrast = 0.15f, p.highlights = -0.3f, p.shadows = 0.25f, p.clarity = 0.2f;
  p.vibrance = 0.2f, p.sharpenAmount = 0.3f;
  return p;
}

TEST(ExportMemoryPlan, WholeImageWhileItFitsBandsBeyondAndNamesTheStageThatSetsTheFloor) {
  struct Case {
    const char* name;
    uint32_t w, h;
    void (*set)(Params&);
    bool raw;
    uint64_t resident;
    bool banded;
    const char* floor;
    const char* log;
  };
  const Case cases[] = {
      {"24 MP", 6000, 4000, [](Params&) {}, false, 200 * kMiB, false, "", "整图执行"},
      {"45 MP", 8256, 5504, [](Params&) {}, false, 200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP", 11648, 8736, [](Params&) {}, false, 200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP, a warp", 11648, 8736, [](Params& p) { p.faceSlimmingDegree = 0.3f; }, false, 200 * kMiB, false,
       "变形", "「变形」需整图，定下内存下限"},
      {"100 MP, lens vignette", 11648, 8736, [](Params& p) { p.lensVignette = 0.4f; }, false, 200 * kMiB, false,
       "调色 lens", "「调色 lens」需整图"},
      {"100 MP, HSL and noise reduction", 11648, 8736,
       [](Params& p) { p.hslRedSat = 0.3f, p.noiseReduction = 0.4f, p.colorNoiseReduction = 0.5f; }, false,
       200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP, skin brightening", 11648, 8736, [](Params& p) { p.skinBrightnessDegree = 0.5f; }, false, 200 * kMiB,
       true, "", "分带执行，每带 "},
      {"100 MP, body tone unify", 11648, 8736, [](Params& p) { p.skinToneUnifyBodyDegree = 0.5f; }, false,
       200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP RAW", 11648, 8736, [](Params&) {}, true, 200 * kMiB, false, "RAW 显影", "「RAW 显影」需整图"},
      {"24 MP beside a full process", 6000, 4000, [](Params&) {}, false, 1000 * kMiB, true, "", "分带执行"},
      {"nothing fits", 11648, 8736, [](Params&) {}, false, 1500 * kMiB, true, "", "仍超出预算"},
  };
  // The whole-body blemish removal keeps an export whole only when its
  // networks would run.
  {
    Params p = usual_look();
    p.flawRemovalBodyDegree = 0.5f;
    EXPECT_EQ(plan_export(11648, 8736, p, false, 200 * kMiB).floor_stage, "身体祛瑕疵");
    EXPECT_TRUE(plan_export(11648, 8736, p, false, 200 * kMiB, kExportMemoryBudgetBytes, false).banded);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params p = usual_look();
    c.set(p);
    log::testing::ScopedCapture capture;
    const ExportPlan plan = plan_export(c.w, c.h, p, c.raw, c.resident);
    EXPECT_EQ(plan.banded, c.banded);
    EXPECT_EQ(plan.floor_stage, c.floor);
    EXPECT_TRUE(capture.contains(c.log));
    EXPECT_TRUE(capture.contains("预算 1536 MiB"));
    if (plan.banded && std::string(c.name) != "nothing fits") {
      EXPECT_LE(c.resident + plan.need_bytes, kExportMemoryBudgetBytes);
      EXPECT_GE(plan.band_rows, kSmallestBandRows);
      // The largest band that fits: twice as many rows would not.
      if (plan.band_rows < kLargestBandRows) {
        EXPECT_GT(c.resident + banded_need_bytes(c.w, c.h, p, plan.band_rows * 2), kExportMemoryBudgetBytes);
      }
    }
    if (std::string(c.name) == "nothing fits") {
      EXPECT_EQ(plan.band_rows, kSmallestBandRows);
    }
  }
}

TEST(ExportMemoryPlan, ManyLargeFaceCropsNarrowTheBandsUnlessTheCallerSetThem) {
  const Params p = usual_look();
  const ExportPlan planned = plan_export(11648, 8736, p, false, 200 * kMiB);
  ASSERT_TRUE(planned.banded);
  ExportPlan few = planned;
  refit_band_rows(few, 11648, 8736, p, 40 * kMiB);
  EXPECT_EQ(few.band_rows, planned.band_rows);
  ExportPlan many = planned;
  log::testing::ScopedCapture capture;
  refit_band_rows(many, 11648, 8736, p, 300 * kMiB);
  EXPECT_LT(many.band_rows, planned.band_rows);
  EXPECT_LE(many.resident_bytes + many.need_bytes, kExportMemoryBudgetBytes);
  EXPECT_TRUE(capture.contains("[export/plan] 人脸小图共 300 MiB，每带改为 "));
  ExportPlan too_many = planned;
  refit_band_rows(too_many, 11648, 8736, p, 1400 * kMiB);
  EXPECT_EQ(too_many.band_rows, kSmallestBandRows);
  EXPECT_TRUE(capture.contains("仍超出预算：人脸小图（磨皮后的人脸、亮眼区域与人脸保护区）定下内存下限"));
  ExportPlan fixed = planned;
  fixed.rows_fixed = true;
  refit_band_rows(fixed, 11648, 8736, p, 300 * kMiB);
  EXPECT_EQ(fixed.band_rows, planned.band_rows);
}

// The stand-in parsing has no mouth: the teeth take a parsing made here.
// Two mouths far apart leave most of their joint box as it was.
TEST(BandedFinish, TeethAreWhitenedInBandsAsOnTheWholeImage) {
  const std::vector<std::vector<bridge::FaceDetection>> cases = {
      {zv::testing::face_with_classes({{11, 20, 30, 79, 69}, {12, 20, 30, 79, 36}})},
      {zv::testing::face_with_classes({{11, 20, 30, 79, 69}, {12, 20, 30, 79, 36}}),
       zv::testing::face_with_classes({{11, 170, 50, 229, 89}, {12, 170, 50, 229, 56}})}};
  for (const auto& faces : cases) {
    SCOPED_TRACE(faces.size());
    Rgb8Image photo = ti::pattern(250, 100);
    for (std::size_t i = 0; i < photo.data.size(); ++i) photo.data[i] = uint8_t(128 + photo.data[i] / 2);
    auto whole = teeth_adjustment::whiten_teeth_cpu(faces, working_rgb::from_srgb8(photo), 0.8f);
    ASSERT_TRUE(whole.ok());
    const Rgb8Image expected = working_rgb::to_srgb8(*whole);
    ASSERT_NE(expected.data, photo.data);
    BandedFinish finish;
    finish.teeth = BandedTeeth{0.8f, faces};
    finish.band_rows = 8;
    log::testing::ScopedCapture capture;
    auto banded = run_banded_finish(photo, finish);
    ASSERT_TRUE(banded.ok()) << banded.message();
    EXPECT_EQ(banded->data, expected.data);
    EXPECT_TRUE(capture.contains("[Skin] teeth="));
  }
}

class BandedExport : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::testing::reset_gpu_context_slot();
    testing::load_export_models(true);
    // The eye masks the eye brightening edits come from the face mesh.
    ASSERT_TRUE(api::load_model("face_mesh", inference_testing::model_path("face_mesh.onnx"), "").ok());
  }
  void TearDown() override {
    testing::remove_export_models();
    model_registry::remove_model_handle("face_mesh");
    model_registry::remove_session_slot("face_mesh");
  }
};

// The fixture's pattern with two stand-in faces (saturated red squares)
// and a reddish band the skin segmentation takes for skin.
std::string portrait_png(const std::string& name, uint32_t w, uint32_t h) {
  Rgb8Image img = ti::pattern(w, h);
  const auto paint = [&](uint32_t x0, uint32_t y0, uint32_t side, uint8_t red) {
    for (uint32_t y = y0; y < std::min(h, y0 + side); ++y)
      for (uint32_t x = x0; x < std::min(w, x0 + side); ++x) {
        uint8_t* px = &img.data[(std::size_t(y) * w + x) * 3];
        px[0] = red, px[1] = uint8_t(px[1] / 4), px[2] = uint8_t(px[2] / 4);
      }
  };
  const uint32_t face = std::max(80u, w / 9);
  paint(w / 8, h / 6, face, 255);
  paint(w * 5 / 8, h / 3, face, 255);
  for (uint32_t x = 0; x < w; x += 96) paint(x, h * 3 / 5, 60, 250);
  const std::string path = ti::temp_dir("export_banded") + "/" + name;
  auto png = image_utils::encode_png_rgb8(img);
  EXPECT_TRUE(png.ok());
  ti::write_file(path, *png);
  return path;
}

TEST_F(BandedExport, BandsSmallerThanEveryHaloGiveTheWholeImagesPixels) {
  struct Case {
    const char* name;
    uint32_t w, h;
    void (*set)(Params&);
  };
  const Case cases[] = {
      {"the usual look", 360, 260, [](Params&) {}},
      {"reduced for the body smoothing's model", 2100, 480, [](Params&) {}},
      {"skin white balance, calibration, curves, colour editor, wheels", 300, 200,
       [](Params& p) {
         p.skinTemperature = 0.3f, p.skinTint = -0.2f, p.globalTemperature = 0.2f, p.calibRedHue = 0.3f;
         p.ceHueShift = 0.2f, p.cgMidtoneSat = 0.3f, p.shadows = 0, p.highlights = 0;
       }},
      {"HSL, noise and colour noise reduction", 320, 240,
       [](Params& p) {
         p.hslRedSat = -0.4f, p.hslOrangeHue = 0.3f, p.noiseReduction = 0.5f, p.colorNoiseReduction = 0.6f;
         p.cnrSmoothness = 1.0f;
       }},
      {"eye brightening", 360, 260, [](Params& p) { p.eyeBrighteningDegree = 0.8f; }},
      {"grain", 240, 180, [](Params& p) { p.grainAmount = 0.6f; }},
      {"skin clarity", 240, 180, [](Params& p) { p.skinClarityDegree = 0.8f; }},
      {"a skin preset with its white balance", 240, 180,
       [](Params& p) { p.skinPresetIndex = 3, p.skinPresetDegree = 0.7f, p.skinTemperature = 0.2f; }},
      {"skin brightening, its glow at the frame's size", 240, 180, [](Params& p) { p.skinBrightnessDegree = 0.7f; }},
      {"skin brightening, its glow reduced", 1100, 420, [](Params& p) { p.skinBrightnessDegree = 0.7f; }},
      {"body tone unified toward the faces", 360, 260, [](Params& p) { p.skinToneUnifyBodyDegree = 0.8f; }},
      {"body tone unified after the brightening, no body smoothing", 300, 200,
       [](Params& p) { p.skinToneUnifyBodyDegree = 0.8f, p.skinBrightnessDegree = 0.5f, p.retouchBodyDegree = 0; }},
      {"a neutral panel", 200, 150, [](Params& p) { p = Params{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRequest whole;
    whole.source_path = portrait_png(std::string("in_") + std::to_string(c.w) + ".png", c.w, c.h);
    whole.output_path = ti::temp_dir("export_banded") + "/whole.png";
    whole.params = usual_look();
    c.set(whole.params);
    ExportRequest banded = whole;
    banded.output_path = ti::temp_dir("export_banded") + "/banded.png";
    banded.memory_budget_bytes = 1;
    banded.band_rows = 16;
    log::testing::ScopedCapture capture;
    auto a = export_retouched_image(whole);
    ASSERT_TRUE(a.ok()) << a.message();
    // The faces' and the body's smoothing have work on this photo.
    if (whole.params.retouchBodyDegree > 0) {
      EXPECT_TRUE(capture.contains("[A] 身体磨皮完成"));
      EXPECT_FALSE(capture.contains("[cache/export] 人脸检测: 0 个"));
    }
    auto b = export_retouched_image(banded);
    ASSERT_TRUE(b.ok()) << b.message();
    EXPECT_TRUE(capture.contains("[export/banded] 分带完成: "));
    EXPECT_TRUE(capture.contains(" 带 × 16 行"));
    if (whole.params.eyeBrighteningDegree > 0) {
      EXPECT_EQ(capture.count("[Skin] eyes="), 2u);
      EXPECT_FALSE(capture.contains("亮眼失败"));
    }
    ASSERT_EQ(a->stages.size(), b->stages.size());
    for (std::size_t i = 0; i < a->stages.size(); ++i) {
      EXPECT_EQ(a->stages[i].name, b->stages[i].name);
      EXPECT_EQ(a->stages[i].outcome, b->stages[i].outcome) << a->stages[i].name;
    }
    auto x = image_utils::open_image(whole.output_path);
    auto y = image_utils::open_image(banded.output_path);
    ASSERT_TRUE(x.ok() && y.ok());
    ASSERT_EQ(x->width, y->width);
    ASSERT_EQ(x->height, y->height);
    ASSERT_EQ(x->bytes.size(), y->bytes.size());
    int worst = 0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < x->bytes.size(); ++i) {
      const int d = std::abs(int(x->bytes[i]) - int(y->bytes[i]));
      worst = std::max(worst, d);
      differ += d != 0;
    }
    // Box sums started at a band's top instead of the frame's round
    // differently in the last float bit: at most one level, rarely.
    EXPECT_LE(worst, 1);
    EXPECT_LE(differ, x->bytes.size() / 10000);
  }
}

}  // namespace
}  // namespace zv::retouch_export
