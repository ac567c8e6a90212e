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
#include "common/image/raw/raw_develop.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/export/export_test_support.hpp"
#include "portrait_retouching/export/export_banded.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"
#include "dng_writer.h"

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
      {"100 MP, face slimming, eye size and long legs", 11648, 8736,
       [](Params& p) { p.faceSlimmingDegree = 0.3f, p.eyeSizeLeft = 0.4f, p.longLegs = 0.5f; }, false, 200 * kMiB,
       true, "", "分带执行，每带 "},
      {"100 MP, neck, waist and upper-body lengths", 11648, 8736,
       [](Params& p) { p.neckLengthAdjust = 0.4f, p.waistLengthAdjust = -0.3f, p.upperBodyLengthAdjust = 0.3f; },
       false, 200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP, body reshaping", 11648, 8736,
       [](Params& p) { p.aiBodyReshaping = 0.5f, p.waistSlimming = 0.3f, p.legSlimming = 0.3f; }, false, 200 * kMiB,
       true, "", "分带执行，每带 "},
      {"100 MP, brow thickness", 11648, 8736, [](Params& p) { p.browThicknessLeft = 0.3f; }, false, 200 * kMiB,
       true, "", "分带执行，每带 "},
      {"100 MP, face shape and body tone unify", 11648, 8736,
       [](Params& p) { p.faceWidthAdjust = 0.3f, p.skinToneUnifyBodyDegree = 0.5f; }, false, 200 * kMiB, true, "",
       "分带执行，每带 "},
      {"100 MP, lens vignette", 11648, 8736, [](Params& p) { p.lensVignette = 0.4f; }, false, 200 * kMiB, true, "",
       "分带执行，每带 "},
      {"100 MP, dehaze and every lens correction", 11648, 8736,
       [](Params& p) {
         p.dehaze = 0.4f, p.lensDistortion = 1.0f, p.lensVignette = -0.4f, p.lensDefringePurple = 0.5f;
       },
       false, 200 * kMiB, true, "", "分带执行，每带 "},
      {"45 MP, a veil and pincushion", 8256, 5504, [](Params& p) { p.dehaze = -0.5f, p.lensDistortion = -1.0f; },
       false, 200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP, HSL and noise reduction", 11648, 8736,
       [](Params& p) { p.hslRedSat = 0.3f, p.noiseReduction = 0.4f, p.colorNoiseReduction = 0.5f; }, false,
       200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP, skin brightening", 11648, 8736, [](Params& p) { p.skinBrightnessDegree = 0.5f; }, false, 200 * kMiB,
       true, "", "分带执行，每带 "},
      {"100 MP, body tone unify", 11648, 8736, [](Params& p) { p.skinToneUnifyBodyDegree = 0.5f; }, false,
       200 * kMiB, true, "", "分带执行，每带 "},
      {"100 MP, whole-body blemishes without body smoothing", 11648, 8736,
       [](Params& p) { p.flawRemovalBodyDegree = 0.6f, p.retouchBodyDegree = 0; }, false, 200 * kMiB, true, "",
       "分带执行，每带 "},
      {"61 MP RAW", 9504, 6336, [](Params&) {}, true, 200 * kMiB, true, "", "分带执行，每带 "},
      {"24 MP beside a full process", 6000, 4000, [](Params&) {}, false, 960 * kMiB, true, "", "分带执行"},
      {"nothing fits", 11648, 8736, [](Params&) {}, false, 1500 * kMiB, true, "", "仍超出预算"},
  };
  {
    // A RAW's development, which no band lowers, is named as the floor
    // when it passes what is left of the budget; through the bands its
    // samples are counted beside the photo, whose place they take. A 100 MP
    // RAW with the usual look fits, or the plan says what keeps it over:
    // its samples and 8-bit photo beside the analyses' networks.
    Params plain;
    plain.exposure = 0.2f;
    log::testing::ScopedCapture capture;
    const ExportPlan plan = plan_export(11648, 8736, plain, true, 700 * kMiB);
    EXPECT_TRUE(plan.banded);
    EXPECT_EQ(plan.need_bytes, kRawDecodeBytesPerPixel * 11648ull * 8736);
    EXPECT_TRUE(capture.contains("仍超出预算：RAW 显影（整幅 16 位图）定下内存下限"));
    EXPECT_EQ(plan.source_bytes, (kRawSamplesBytesPerPixel - 3) * 11648ull * 8736);
    const ExportPlan hundred = plan_export(11648, 8736, usual_look(), true, 200 * kMiB);
    EXPECT_TRUE(hundred.banded);
    EXPECT_TRUE(200 * kMiB + hundred.need_bytes <= kExportMemoryBudgetBytes || !hundred.over_budget.empty());
    EXPECT_EQ(plan_export(9504, 6336, usual_look(), false, 200 * kMiB).source_bytes, 0u);
  }
  // A band reads the rows its distortion resamples: a strong one needs
  // more than the same band without it.
  {
    Params lens = usual_look();
    lens.lensDistortion = 1.0f;
    EXPECT_GT(banded_need_bytes(11648, 8736, lens, 1024), banded_need_bytes(11648, 8736, usual_look(), 1024));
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
      // The defringing's hold takes what the bands leave.
      EXPECT_LE(c.resident + plan.need_bytes + defringe_hold_pixels(plan) * kDefringeHeldPixelBytes,
                kExportMemoryBudgetBytes);
      EXPECT_GE(plan.band_rows, kSmallestBandRows);
      // The largest band that fits: twice as many rows would not.
      if (plan.band_rows < kLargestBandRows) {
        EXPECT_GT(c.resident + banded_need_bytes(c.w, c.h, p, plan.band_rows * 2) + plan.source_bytes,
                  kExportMemoryBudgetBytes);
      }
    }
    if (std::string(c.name) == "nothing fits") {
      EXPECT_EQ(plan.band_rows, kSmallestBandRows);
      EXPECT_EQ(defringe_hold_pixels(plan), 0u);
      // The user reads what the export needs, the budget and what sets the floor.
      EXPECT_EQ(over_budget_note(plan), "导出约需 " + std::to_string((c.resident + plan.need_bytes) >> 20) +
                                            " MiB，超出内存预算 1536 MiB：原图的 8 位缓冲定下内存下限");
    } else {
      EXPECT_EQ(over_budget_note(plan), "");
    }
  }
}

// The faces found: a second face analysed at once counts beside the first,
// no more beyond it, and only for looks that analyse faces; an export whose
// analyses the overlap takes over the budget says so.
TEST(ExportMemoryPlan, FacesAnalysedAtOnceCountBeforeTheStages) {
  Params faces = usual_look();
  faces.flawRemovalDegree = 0.6f;  // the faces' points and parsing
  Params colour_only = usual_look();
  struct Case {
    const char* name;
    const Params* look;
    bool banded;
    std::size_t faces;
    uint64_t more;
  };
  const Case cases[] = {
      {"no face", &faces, true, 0, 0},
      {"one face", &faces, true, 1, 0},
      {"two faces", &faces, true, 2, kFaceAnalysedBesideBytes},
      {"five faces", &faces, true, 5, kFaceAnalysedBesideBytes},
      {"five faces, whole", &faces, false, 5, kFaceAnalysedBesideBytes},
      {"five faces, a look that parses none", &colour_only, true, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportPlan plan;
    plan.banded = c.banded;
    plan.resident_bytes = 200 * kMiB;
    plan.before_stages_bytes = before_stages_bytes(6000, 4000, *c.look, false, c.banded);
    plan.need_bytes = plan.before_stages_bytes;
    const uint64_t was = plan.before_stages_bytes;
    count_faces_found(plan, 6000, 4000, *c.look, false, c.faces);
    EXPECT_EQ(plan.before_stages_bytes, was + c.more);
    EXPECT_EQ(plan.need_bytes, was + c.more);
    EXPECT_TRUE(plan.over_budget.empty());
  }
  ExportPlan tight;
  tight.banded = true;
  tight.before_stages_bytes = tight.need_bytes = before_stages_bytes(6000, 4000, faces, false, true);
  tight.budget_bytes = 1536 * kMiB;
  tight.resident_bytes = tight.budget_bytes - tight.need_bytes - kFaceAnalysedBesideBytes / 2;
  log::testing::ScopedCapture logs;
  count_faces_found(tight, 6000, 4000, faces, false, 3);
  EXPECT_EQ(tight.over_budget, "仍超出预算：多张人脸同时分析（模型推理与原图）定下内存下限");
  EXPECT_TRUE(logs.contains("3 张人脸同时分析，分析阶段约需 "));
}

TEST(ExportMemoryPlan, ManyLargeFaceCropsNarrowTheBandsUnlessTheCallerSetThem) {
  const Params p = usual_look();
  const ExportPlan planned = plan_export(11648, 8736, p, false, 200 * kMiB);
  ASSERT_TRUE(planned.banded);
  ExportPlan few = planned;
  refit_band_rows(few, 11648, 8736, p, 40 * kMiB);
  EXPECT_EQ(few.band_rows, planned.band_rows);
  // Crops smaller than the estimate allowed count as they are.
  EXPECT_EQ(few.need_bytes + (kFaceCropAllowanceBytes - 40 * kMiB), planned.need_bytes);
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
  // The blemishes' pixels count whole, beside the crops.
  ExportPlan blemished = planned;
  refit_band_rows(blemished, 11648, 8736, p, 40 * kMiB, 260 * kMiB);
  EXPECT_LT(blemished.band_rows, planned.band_rows);
  EXPECT_LE(blemished.resident_bytes + blemished.need_bytes, kExportMemoryBudgetBytes);
  EXPECT_TRUE(capture.contains("[export/plan] 人脸小图共 40 MiB，全身祛瑕疵像素 260 MiB，每带改为 "));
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

// The defringing's pixels wait for the frame's largest edge; when they are
// more than the hold takes, the bands left are measured first. Either way
// the pixels are the whole frame's grading.
TEST(BandedFinish, DefringingHoldsItsPixelsOrMeasuresTheBandsLeft) {
  Rgb8Image photo = ti::pattern(200, 150);
  // Purple and green edges.
  for (uint32_t y = 0; y < photo.height; ++y)
    for (uint32_t x = 0; x < photo.width; ++x) {
      uint8_t* px = &photo.data[(std::size_t(y) * photo.width + x) * 3];
      if ((x / 9 + y / 13) % 3 == 0) px[0] = 170, px[1] = 40, px[2] = 200;
      if ((x / 11 + y / 7) % 4 == 1) px[0] = 40, px[1] = 190, px[2] = 60;
      // The strongest edge in the first band, before the smaller hold fills.
      if (y >= 4 && y < 10) px[0] = px[1] = px[2] = x < 100 ? 255 : 0;
    }
  color_grading::ColorGradeParams colour;
  colour.lens_defringe_purple = 0.9f, colour.lens_defringe_green = 0.8f, colour.lens_distortion = 0.5f;
  colour.dehaze = 0.3f;
  auto whole = color_grading::grade_colors_cpu(working_rgb::from_srgb8(photo), colour);
  ASSERT_TRUE(whole.ok());
  const Rgb8Image expected = working_rgb::to_srgb8(*whole);
  colour.lens_defringe_purple = colour.lens_defringe_green = 0;
  auto plain = color_grading::grade_colors_cpu(working_rgb::from_srgb8(photo), colour);
  ASSERT_TRUE(plain.ok());
  ASSERT_NE(working_rgb::to_srgb8(*plain).data, expected.data);
  colour.lens_defringe_purple = 0.9f, colour.lens_defringe_green = 0.8f;
  // Some 10000 pixels held in all: the smaller hold fills a few bands in.
  for (std::size_t most : {std::size_t(1) << 20, std::size_t(3000)}) {
    SCOPED_TRACE(most);
    BandedFinish finish;
    finish.colour = colour;
    finish.band_rows = 16;
    finish.defringe_hold_pixels = most;
    log::testing::ScopedCapture capture;
    auto banded = run_banded_finish(photo, finish);
    ASSERT_TRUE(banded.ok()) << banded.message();
    EXPECT_EQ(capture.contains("去色边待定像素过多"), most == 3000);
    EXPECT_FALSE(capture.contains("自第 0 行起"));
    EXPECT_FALSE(capture.contains("去色边逐带待定 0 像素"));
    int worst = 0;
    for (std::size_t i = 0; i < expected.data.size(); ++i)
      worst = std::max(worst, std::abs(int(expected.data[i]) - int(banded->data[i])));
    EXPECT_LE(worst, 1);
  }
}

class BandedExport : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::testing::reset_gpu_context_slot();
    testing::load_export_models(true);
    // The eye masks the eye brightening edits come from the face mesh; the
    // reshaping reads the landmarks, the parsing, the body keypoints and the
    // body model's flow.
    for (const char* id : kWarpModels)
      ASSERT_TRUE(api::load_model(id, inference_testing::model_path(std::string(id) + ".onnx"), "").ok());
  }
  void TearDown() override {
    testing::remove_export_models();
    for (const char* id : kWarpModels) {
      model_registry::remove_model_handle(id);
      model_registry::remove_session_slot(id);
    }
  }
  // And the whole-body blemish removal's two networks.
  static constexpr const char* kWarpModels[] = {"face_mesh", "landmark_106", "face_parsing", "rtmpose",
                                                "fbbr",      "flaw_detection", "flaw_inpainting"};
};

// The fixture's pattern with two stand-in faces (saturated red squares)
// and a reddish band the skin segmentation takes for skin; with `brows`,
// each face with a magenta and a yellow brow, which the brow parsing
// stand-in takes for classes 2 and 3; `shaded` faces darken from left to
// right, so that their measured tone moves with their outline; `striped`,
// with a blue sawtooth down the rows, so that every row differs from the
// next.
std::string portrait_png(const std::string& name, uint32_t w, uint32_t h, bool brows = false, bool shaded = false,
                         bool striped = false) {
  Rgb8Image img = ti::pattern(w, h);
  if (striped)
    for (std::size_t i = 0; i < img.data.size(); i += 3) img.data[i + 2] = uint8_t(40 + (i / 3 / w) % 24 * 8);
  const auto paint = [&](uint32_t x0, uint32_t y0, uint32_t side, uint8_t red, bool ramp = false) {
    for (uint32_t y = y0; y < std::min(h, y0 + side); ++y)
      for (uint32_t x = x0; x < std::min(w, x0 + side); ++x) {
        uint8_t* px = &img.data[(std::size_t(y) * w + x) * 3];
        px[0] = ramp ? uint8_t(255 - 110 * (x - x0) / side) : red, px[1] = uint8_t(px[1] / 4),
        px[2] = uint8_t(px[2] / 4);
      }
  };
  const uint32_t face = std::max(80u, w / 9);
  paint(w / 8, h / 6, face, 255, shaded);
  paint(w * 5 / 8, h / 3, face, 255, shaded);
  for (uint32_t x = 0; x < w; x += 96) paint(x, h * 3 / 5, 60, 250);
  // The channel the brow's class does not read shades from row to row, so
  // that a row read in place of its neighbour shows.
  const auto brow = [&](uint32_t x0, uint32_t y0, int full) {
    for (uint32_t y = y0; y < y0 + face / 5; ++y)
      for (uint32_t x = x0; x < x0 + face * 3 / 8; ++x) {
        uint8_t* px = &img.data[(std::size_t(y) * w + x) * 3];
        px[0] = 255, px[full] = 255, px[3 - full] = uint8_t(20 + 9 * (y - y0));
      }
  };
  if (brows)
    for (const auto& [x, y] : {std::pair{w / 8, h / 6}, std::pair{w * 5 / 8, h / 3}}) {
      brow(x + face / 10, y + face / 4, 2);
      brow(x + face / 2 + face / 20, y + face / 4 + face / 40, 1);
    }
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
    bool brows = false;    // painted and parsed
    bool shaded = false;   // faces
    bool exact = false;    // no step sums in another order: not one level off
    bool striped = false;  // a picture whose every row differs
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
      {"skin clarity, the colour per pixel", 240, 180,
       [](Params& p) { p.skinClarityDegree = 0.8f, p.shadows = 0, p.highlights = 0, p.clarity = 0, p.sharpenAmount = 0; }},
      // No colour halo: the finished rows must wait for the clarity's four rows.
      {"skin clarity alone", 240, 180, [](Params& p) { p = Params{}, p.skinClarityDegree = 0.8f; }},
      {"a skin preset with its white balance", 240, 180,
       [](Params& p) { p.skinPresetIndex = 3, p.skinPresetDegree = 0.7f, p.skinTemperature = 0.2f; }},
      {"skin brightening, its glow at the frame's size", 240, 180, [](Params& p) { p.skinBrightnessDegree = 0.7f; }},
      {"skin brightening, its glow reduced", 1100, 420, [](Params& p) { p.skinBrightnessDegree = 0.7f; }},
      {"body tone unified toward the faces", 360, 260, [](Params& p) { p.skinToneUnifyBodyDegree = 0.8f; }},
      {"body tone unified after the brightening, no body smoothing", 300, 200,
       [](Params& p) { p.skinToneUnifyBodyDegree = 0.8f, p.skinBrightnessDegree = 0.5f, p.retouchBodyDegree = 0; }},
      {"dehaze, its airlight the whole frame's", 320, 240, [](Params& p) { p.dehaze = 0.7f; }},
      {"a dehaze veil", 320, 240, [](Params& p) { p.dehaze = -0.6f; }},
      {"dehaze, its airlight from a reduced copy", 1100, 300, [](Params& p) { p.dehaze = 0.5f; }},
      {"dehaze the one neighbourhood step", 300, 200,
       [](Params& p) { p.dehaze = 0.6f, p.shadows = 0, p.highlights = 0, p.clarity = 0, p.sharpenAmount = 0; }},
      {"barrel distortion and a dark vignette", 320, 240,
       [](Params& p) { p.lensDistortion = 0.8f, p.lensVignette = -0.6f; }},
      {"pincushion inside the crop, defringing, dehaze", 320, 240,
       [](Params& p) {
         p.lensDistortion = -0.8f, p.lensDefringePurple = 0.9f, p.lensDefringeGreen = 0.7f, p.dehaze = 0.4f;
       }},
      {"defringing alone, a light vignette", 300, 200,
       [](Params& p) { p.lensDefringePurple = 1.0f, p.lensDefringeGreen = 1.0f, p.lensVignette = 0.5f; }},
      {"a neutral panel", 200, 150, [](Params& p) { p = Params{}; }},
      // The warps: each band pulled back through the steps to stage A's rows.
      {"face slimming and eye size", 360, 260, [](Params& p) { p.faceSlimmingDegree = 0.8f, p.eyeSizeLeft = 0.6f; }},
      {"face width and hair volume, the skin masks following the fields", 360, 260,
       [](Params& p) {
         p.faceWidthAdjust = -0.6f, p.hairVolumeLeft = 0.6f, p.hairCrownAdjust = 0.5f;
         p.skinClarityDegree = 0.6f, p.skinBrightnessDegree = 0.5f;
       }},
      {"leg lengthening and long legs", 300, 360, [](Params& p) { p.legLengthening = 0.8f, p.longLegs = 1.0f; }},
      // No halo: the finished rows must wait for the rows the stretch still reads above them.
      {"long legs alone", 300, 360, [](Params& p) { p = Params{}, p.longLegs = 1.0f; }},
      {"neck, waist and upper-body lengths", 300, 360,
       [](Params& p) { p.neckLengthAdjust = 0.8f, p.waistLengthAdjust = -0.7f, p.upperBodyLengthAdjust = 0.6f; }},
      {"body slimming: neck, arms, waist and legs", 300, 360,
       [](Params& p) { p.neckSlimming = 1.0f, p.armSlimming = 1.0f, p.waistSlimming = 1.0f, p.legSlimming = 1.0f; }},
      // No halo: the finished rows must wait for the rows the flow reads.
      {"body slimming alone", 300, 360,
       [](Params& p) {
         p = Params{}, p.neckSlimming = 1.0f, p.armSlimming = 1.0f, p.waistSlimming = 1.0f, p.legSlimming = 1.0f;
       },
       false, false, false, true},
      {"the body model's reshaping with arm slimming", 300, 360,
       [](Params& p) { p.aiBodyReshaping = 1.0f, p.armSlimming = 0.8f; }},
      {"body reshaping between face slimming and long legs", 360, 300,
       [](Params& p) { p.aiBodyReshaping = 0.8f, p.waistSlimming = 0.8f, p.faceSlimmingDegree = 0.7f, p.longLegs = 0.8f; }},
      {"slimming and a length with teeth, eyes and clarity", 360, 300,
       [](Params& p) {
         p.faceSlimmingDegree = 0.7f, p.longLegs = 0.8f, p.teethWhiteningDegree = 0.5f;
         p.eyeBrighteningDegree = 0.6f, p.skinClarityDegree = 0.4f;
       }},
      // Each face's brows planned from its parsing over their frame; the
      // face fields move the face before them.
      {"brow thickness alone, thicker and thinner", 360, 260,
       [](Params& p) { p = Params{}, p.browThicknessLeft = 1.0f, p.browThicknessRight = -0.8f; }, true, false, true},
      {"brow thickness after face slimming, with a neck length", 300, 360,
       [](Params& p) { p.browThicknessLeft = 0.9f, p.faceSlimmingDegree = 0.7f, p.neckLengthAdjust = 0.6f; }, true},
      // The faces' tone measured through masks that follow their own fields.
      {"face width and hair volume with the body tone unified toward the faces", 360, 260,
       [](Params& p) {
         p.faceWidthAdjust = -0.8f, p.hairVolumeLeft = 0.7f, p.hairCrownAdjust = 0.6f;
         p.skinToneUnifyBodyDegree = 0.9f, p.retouchBodyDegree = 0;
       },
       false, true},
      // The body's blemishes (the skin band's red squares) filled before the
      // body smoothing's layer is made, and alone.
      {"whole-body blemishes under the body smoothing", 360, 260, [](Params& p) { p.flawRemovalBodyDegree = 0.8f; }},
      {"whole-body blemishes alone, each pixel in place", 360, 260,
       [](Params& p) { p = Params{}, p.flawRemovalBodyDegree = 1.0f; }, false, false, true},
      {"whole-body blemishes with body slimming", 300, 360,
       [](Params& p) { p.flawRemovalBodyDegree = 0.7f, p.waistSlimming = 0.8f, p.legSlimming = 0.6f; }},
  };
  const auto load_parsing = [](const char* file) {
    model_registry::remove_model_handle("face_parsing");
    model_registry::remove_session_slot("face_parsing");
    return api::load_model("face_parsing", inference_testing::model_path(file), "").ok();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load_parsing(c.brows ? "face_parsing_brows.onnx" : "face_parsing.onnx"));
    ExportRequest whole;
    whole.source_path = portrait_png(std::string(c.brows ? "brows_" : c.shaded ? "shaded_" : "in_") +
                                         std::to_string(c.w) + (c.striped ? "_striped" : "") + ".png",
                                     c.w, c.h, c.brows, c.shaded, c.striped);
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
    if (whole.params.skinToneUnifyBodyDegree > 0) {
      // Both roads measured the faces' tone alike.
      std::vector<std::string> measured;
      for (const log::testing::Record& r : capture.records())
        if (r.message.find("[Skin] 身体肤色统一的脸部参考: ") != std::string::npos) measured.push_back(r.message);
      ASSERT_EQ(measured.size(), 2u);
      EXPECT_EQ(measured[0], measured[1]);
      EXPECT_EQ(measured[0].find(": 无"), std::string::npos);
    }
    // Both roads found the painted brows.
    if (c.brows) {
      EXPECT_TRUE(capture.contains("[Warp] 眉毛粗细(整图): "));
      EXPECT_TRUE(capture.contains("[Warp] 眉毛粗细(分带): "));
      EXPECT_FALSE(capture.contains("[Warp] 眉毛粗细(整图): 0 张脸"));
      EXPECT_FALSE(capture.contains("[Warp] 眉毛粗细(分带): 0 张脸"));
    }
    if (whole.params.eyeBrighteningDegree > 0) {
      EXPECT_EQ(capture.count("[Skin] eyes="), 2u);
      EXPECT_FALSE(capture.contains("亮眼失败"));
    }
    if (whole.params.flawRemovalBodyDegree > 0) {
      EXPECT_TRUE(capture.contains("检测到瑕疵像素: "));
      EXPECT_TRUE(capture.contains("[A] 身体祛瑕疵完成"));
      EXPECT_TRUE(capture.contains("[A] 身体祛瑕疵逐带混合"));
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
    if (c.exact) {
      EXPECT_EQ(differ, 0u);
    }
    // The bytes more than two levels from the whole road's when `other`
    // is exported instead; none when that export fails.
    const auto moved_without = [&](ExportRequest other) -> std::size_t {
      other.output_path = ti::temp_dir("export_banded") + "/without.png";
      auto done = export_retouched_image(other);
      EXPECT_TRUE(done.ok()) << done.message();
      auto z = image_utils::open_image(other.output_path);
      if (!done.ok() || !z.ok()) return 0;
      std::size_t moved = 0;
      for (std::size_t i = 0; i < std::min(z->bytes.size(), x->bytes.size()); ++i)
        moved += std::abs(int(z->bytes[i]) - int(x->bytes[i])) > 2;
      return moved;
    };
    if (whole.params.flawRemovalBodyDegree > 0) {
      // The blemishes changed this photo: without them the result differs.
      ExportRequest kept = whole;
      kept.params.flawRemovalBodyDegree = 0;
      EXPECT_GT(moved_without(kept), x->bytes.size() / 500);
    }
    if (params::warp_has_work(whole.params)) {
      // The warp moved this photo: without its values the result differs.
      EXPECT_TRUE(capture.contains("[Warp] 分带变形: "));
      EXPECT_FALSE(capture.contains("[Warp] 分带变形: 0 步"));
      // The body's flow was made band by band: the model's and the slimming's.
      const Params& v = whole.params;
      if (v.aiBodyReshaping > 0 || v.neckSlimming > 0 || v.armSlimming > 0 || v.waistSlimming > 0 || v.legSlimming > 0) {
        EXPECT_TRUE(capture.contains(std::string("[Warp] 身体塑形(分带, ai=") +
                                     (v.aiBodyReshaping > 0 ? "true" : "false") + " extra=true)"));
      }
      ExportRequest still = whole;
      for (float* v : {&still.params.faceSlimmingDegree, &still.params.eyeSizeLeft, &still.params.faceWidthAdjust,
                       &still.params.hairVolumeLeft, &still.params.hairCrownAdjust, &still.params.legLengthening,
                       &still.params.longLegs, &still.params.neckLengthAdjust, &still.params.waistLengthAdjust,
                       &still.params.upperBodyLengthAdjust, &still.params.aiBodyReshaping, &still.params.neckSlimming,
                       &still.params.armSlimming, &still.params.waistSlimming, &still.params.legSlimming,
                       &still.params.browThicknessLeft, &still.params.browThicknessRight})
        *v = 0;
      EXPECT_GT(moved_without(still), x->bytes.size() / 200);
    }
  }
}

// A camera RAW too large for the whole road keeps its development's 16
// bits through the bands: its pixels are the whole road's, which its 8-bit
// photo alone would not give (sRGB clips what the working space holds).
TEST_F(BandedExport, ACameraRawRunsInBandsFromItsSixteenBitDevelopment) {
  const std::string dir = ti::temp_dir("export_banded");
  const std::string raw = dir + "/turned.dng";
  ti::write_file(raw, testing_support::DngWriter().write_oriented(300, 200, 6));
  auto developed = image_utils::decode_raw_to_rgb8(raw, 0);
  ASSERT_TRUE(developed.ok()) << developed.message();
  const std::string png = dir + "/developed.png";
  auto encoded = image_utils::encode_png_rgb8(*developed);
  ASSERT_TRUE(encoded.ok());
  ti::write_file(png, *encoded);
  const auto run = [&](const std::string& source, const std::string& out, bool banded) {
    ExportRequest request;
    request.source_path = source;
    request.output_path = dir + "/" + out;
    request.params = usual_look();
    if (banded) request.memory_budget_bytes = 1, request.band_rows = 16;
    auto done = export_retouched_image(request);
    EXPECT_TRUE(done.ok()) << done.message();
    auto image = image_utils::open_image(done.ok() ? done->final_path : request.output_path);
    EXPECT_TRUE(image.ok());
    return image.ok() ? image->bytes : std::vector<uint8_t>{};
  };
  const auto worst = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
    int d = 0;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) d = std::max(d, std::abs(int(x[i]) - int(y[i])));
    return d;
  };
  log::testing::ScopedCapture capture;
  const std::vector<uint8_t> banded = run(raw, "raw_banded.png", true);
  EXPECT_TRUE(capture.contains("200x300 (0.1 MP): 整图约需 "));
  EXPECT_FALSE(capture.contains("需整图，定下内存下限"));
  EXPECT_TRUE(capture.contains("[export/banded] 分带完成: "));
  const std::vector<uint8_t> whole = run(raw, "raw_whole.png", false);
  ASSERT_FALSE(banded.empty());
  ASSERT_EQ(whole.size(), banded.size());
  EXPECT_LE(worst(whole, banded), 1);
  EXPECT_GT(worst(whole, run(png, "png_banded.png", true)), 1);
}

}  // namespace
}  // namespace zv::retouch_export
