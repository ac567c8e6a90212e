/*
 * Tests the CPU grading mainly by comparing two routes to the same result bit for bit: a neutral
 * panel against its input, raw values against clamped ones, one thread against the other setting,
 * the borrowing entry against the taking one, and the stages run by hand against the pipeline. The
 * frames come from one generator that plants a negative, a NaN and a bright highlight, so a stage
 * that runs when it should be skipped tends to show. Where memory reuse matters, the tests also
 * compare the address of the result's storage with that of the input.
 */
#include "portrait_retouching/color_grading/grade_colors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/image/file_bytes.hpp"
#include "common/image/png_decode.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/curves.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"
#include "portrait_retouching/color_grading/tone.hpp"
#include "portrait_retouching/color_grading/vibrance.hpp"

namespace zv::color_grading {
namespace {

constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// Ramps, saturated colours, highlights above 1, zeros, negatives and NaN.
WorkingRgb hostile_frame(uint32_t w, uint32_t h) {
  // The planted values below sit at indices 0, 4 and 8, so the frame needs at least three pixels.
  WorkingRgb img{std::vector<float>(3 * w * h), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float* p = img.data.data() + 3 * (y * w + x);
      // Red passes 1 only towards the right edge: at width 33, column 23 gives 0.976 and column 24
      // gives 1.018.
      p[0] = float(x) / float(w) * 1.4f;
      p[1] = float(y) / float(h);
      // Blue alternates in cells three columns wide and five rows high, which gives the stages
      // that look at neighbouring pixels hard edges to work on.
      p[2] = ((x / 3 + y / 5) % 2) ? 0.8f : 0.02f;
    }
  // These are the red of pixel 0, the green of pixel 1 and the blue of pixel 2, so the bad values
  // fall in three different pixels and channels.
  img.data[0] = -0.5f;
  img.data[4] = std::nanf("");
  img.data[8] = 3.0f;
  return img;
}

// Compares bytes, not float values: a NaN matches a NaN with the same bits, which == would refuse,
// while 0.0 and -0.0 count as different. The frames hold a NaN, so the copy tests depend on this.
bool bit_equal(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every value at the edge of its stage test, all on the skipping side.
ColorGradeParams just_below_thresholds() {
  ColorGradeParams p;
  // A strict test needs more than 1e-5, so exactly 1e-5 still skips the stage. Calibration, HSL,
  // detail and lens start at 1e-5 itself and so have no such value here.
  p.global_temperature = 1e-5f;  // strict
  p.exposure = 1e-5f, p.contrast = -1e-5f, p.dehaze = 1e-5f, p.vibrance = 1e-5f;
  p.cg_shadow_hue = 120.0f, p.cg_blending = 0.9f, p.cg_balance = -0.3f;  // not tested
  p.grain_amount = 1e-5f;
  p.lens_vignette_midpoint = 0.2f;  // never starts the lens block alone
  p.curves.curve_shadow_split = 0.3f;
  return p;
}

TEST(GradeColors, NeutralPanelIsABitExactCopy) {
  const WorkingRgb img = hostile_frame(33, 21);
  // If a stage ran by mistake, the negative or the NaN in the frame would probably be clamped and
  // the comparison would fail.
  for (const ColorGradeParams& p : {ColorGradeParams{}, just_below_thresholds()}) {
    const auto out = grade_colors_cpu(img, p);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->width, 33u);
    EXPECT_EQ(out->height, 21u);
    EXPECT_TRUE(bit_equal(out->data, img.data));
  }
}

TEST(GradeColors, NeutralPanelCopiesARealPhotoBitForBit) {
  if (!std::filesystem::exists(kAstronaut)) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  const auto bytes = image_utils::read_file_bytes(kAstronaut);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  const auto rgb8 = image_utils::decode_png_rgb8(*bytes);
  ASSERT_TRUE(rgb8.ok()) << rgb8.message();
  const WorkingRgb photo = working_rgb::from_srgb8(*rgb8);
  ASSERT_EQ(photo.width, 512u);
  const auto out = grade_colors_cpu(photo, ColorGradeParams{});
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(bit_equal(out->data, photo.data));
  // And a full panel really changes it, deterministically.
  ColorGradeParams p;
  p.exposure = 0.3f, p.shadows = 0.4f, p.clarity = 0.2f, p.hsl[0] = 0.5f, p.grain_amount = 0.2f;
  // Grain is on in this panel, so equal bits from two runs also show that its pattern is
  // repeatable.
  const auto a = grade_colors_cpu(photo, p), b = grade_colors_cpu(photo, p);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(bit_equal(a->data, photo.data));
  EXPECT_TRUE(bit_equal(a->data, b->data));
}

TEST(GradeColors, InclusiveStagesRunAtExactlyTheThreshold) {
  const WorkingRgb img = hostile_frame(16, 12);
  struct Case {
    const char* name;
    void (*set)(ColorGradeParams&);
    bool changes;
  };
  // `changes` tells whether the output bits differ from the input. The cases marked false enter
  // their stage but must hand the frame back bit for bit, because the amount is too small for the
  // steps inside; calibration shows itself by clamping the -0.5 at index 0.
  const Case cases[] = {
      {"calibration 1e-5 runs (clamps negatives)", [](ColorGradeParams& p) { p.calibration[3] = 1e-5f; }, true},
      {"hsl 1e-5 runs", [](ColorGradeParams& p) { p.hsl[4] = 1e-5f; }, false},
      {"detail entered, sub-steps strict", [](ColorGradeParams& p) { p.sharpen_amount = 1e-5f; }, false},
      {"lens entered, sub-steps strict", [](ColorGradeParams& p) { p.lens_distortion = 1e-5f; }, false},
      {"white balance 2e-5 runs", [](ColorGradeParams& p) { p.global_temperature = 2e-5f; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    c.set(p);
    const auto out = grade_colors_cpu(img, p);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(!bit_equal(out->data, img.data), c.changes);
  }
}

TEST(GradeColors, CurveOnlyPassesThroughGammaAndZeroesBadValues) {
  const WorkingRgb img = hostile_frame(10, 8);
  ColorGradeParams p;
  // The third point makes the blue curve count as set although it lies on the diagonal, so the
  // tone block runs while red and green should come back nearly unchanged.
  p.curves.curve_blue_points = {{0, 0}, {0.5f, 0.5f}, {1, 1}};  // not neutral, yet identity on R and G
  const auto out = grade_colors_cpu(img, p);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->data[0], 0.0f);  // negative
  EXPECT_EQ(out->data[4], 0.0f);  // NaN
  EXPECT_NEAR(out->data[3], img.data[3], 1e-5f);
  // Index 21 is the red of pixel 7 in the first row: 7 / 10 × 1.4 = 0.98. That is below 1, so the
  // tolerance stays at 1e-5; a brighter value would get a proportionally larger one.
  EXPECT_NEAR(out->data[3 * 7], img.data[3 * 7], 1e-5f * std::max(1.0f, img.data[3 * 7]));
}

TEST(GradeColors, RefusesMismatchedBuffersAndKeepsEmptySizes) {
  // A 2 × 2 frame needs 12 values, so 11 is one short.
  WorkingRgb bad{std::vector<float>(11), 2, 2};
  const auto r = grade_colors_cpu(bad, ColorGradeParams{});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("color_grading"), std::string::npos);
  for (auto [w, h] : {std::pair{0u, 7u}, {5u, 0u}}) {
    ColorGradeParams p;
    // Several stages are switched on, so the empty frame has to keep its size with a panel that is
    // not neutral.
    p.exposure = 2.0f, p.lens_distortion = 0.5f, p.hsl[0] = 1.0f;
    const auto out = grade_colors_cpu(WorkingRgb{{}, w, h}, p);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->width, w);
    EXPECT_EQ(out->height, h);
    EXPECT_TRUE(out->data.empty());
  }
}

TEST(GradeColors, OutOfRangeValuesAreClamped) {
  const WorkingRgb img = hostile_frame(12, 9);
  ColorGradeParams wild, clamped;
  wild.exposure = 40.0f, clamped.exposure = 5.0f;
  wild.hsl[1] = -7.0f, clamped.hsl[1] = -1.0f;
  // A hue wraps round the circle and does not stop at 0: -30 becomes 330. The saturation below is
  // set on both sides so that the hue takes part in the result.
  wild.cg_global_hue = -30.0f, clamped.cg_global_hue = 330.0f;
  wild.cg_global_sat = 0.5f, clamped.cg_global_sat = 0.5f;
  // A NaN amount counts as neutral; left in place, it could spread into the pixels.
  wild.grain_amount = std::nanf(""), clamped.grain_amount = 0.0f;
  const auto a = grade_colors_cpu(img, wild), b = grade_colors_cpu(img, clamped);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(bit_equal(a->data, b->data));
}

// Other tests rely on this panel passing the stages' own tests, so a new stage needs a value here
// that is past its threshold. It also switches on the separate steps inside detail and lens.
ColorGradeParams every_stage_on() {
  ColorGradeParams p;
  p.calibration = {0.3f, 0.2f, -0.1f, 0.1f, 0.2f, -0.2f, 0.1f};
  p.global_temperature = 0.3f, p.global_tint = -0.2f;
  p.exposure = 0.4f, p.contrast = 0.3f, p.color_brightness = 0.2f, p.highlights = -0.4f, p.shadows = 0.5f;
  p.whites = 0.2f, p.blacks = -0.2f, p.clarity = 0.3f, p.dehaze = 0.4f, p.vibrance = 0.3f, p.color_saturation = 0.1f;
  p.curves.curve_rgb_points = {{0, 0}, {0.5f, 0.55f}, {1, 1}};
  p.curves.curve_darks = 0.2f;
  p.hsl[0] = 0.3f, p.hsl[10] = -0.4f;
  p.ce_hue_center = 30.0f, p.ce_sat_shift = 0.3f;
  p.cg_shadow_hue = 220.0f, p.cg_shadow_sat = 0.3f, p.cg_highlight_lum = 0.1f;
  p.noise_reduction = 0.3f, p.color_noise_reduction = 0.4f, p.sharpen_amount = 0.5f;
  p.grain_amount = 0.2f;
  p.lens_distortion = -0.3f, p.lens_vignette = -0.4f, p.lens_defringe_purple = 0.5f;
  return p;
}

TEST(GradeColors, EveryStageOnIsFiniteAndIndependentOfThreads) {
  const WorkingRgb img = hostile_frame(64, 48);
  set_parallel_threads(1);
  const auto one = grade_colors_cpu(img, every_stage_on());
  set_parallel_threads(0);
  const auto all = grade_colors_cpu(img, every_stage_on());
  ASSERT_TRUE(one.ok() && all.ok());
  EXPECT_TRUE(bit_equal(one->data, all->data));
  // The input holds a NaN and a -0.5, so finite values from 0 up show that the stages removed both
  // and did not smear them over their neighbours.
  for (float v : all->data) {
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_GE(v, 0.0f);
  }
  EXPECT_FALSE(bit_equal(all->data, img.data));
}

// Without shadows/highlights the tone block runs pixel by pixel; it must
// give the plane steps' values bit for bit.
TEST(GradeColors, PixelToneBlockEqualsThePlaneSteps) {
  const WorkingRgb img = hostile_frame(37, 23);
  ColorGradeParams p = every_stage_on();
  // Shadows, highlights and clarity need neighbouring pixels, so they are off here to let the
  // block take its pixel-by-pixel route.
  p.shadows = 0.0f, p.highlights = 0.0f, p.clarity = 0.0f;
  // The kernels called by hand below get the values as they are, whereas apply_stage sanitizes its
  // own copy; without this the two sides could start from different values.
  sanitize(p);
  // Estimated from the same image that apply_stage falls back on when it gets no airlight source,
  // so both sides dehaze alike.
  const ToneFirstPassPrepared first = prepare_tone_first_pass(p, estimate_airlight(img, p));
  std::vector<float> r, g, b, want;
  tone_first_pass(first, img.data.data(), img.width, img.height, r, g, b);
  apply_tone_curves(prepare_curves(p.curves), r, g, b);
  apply_vibrance_saturation(prepare_vibrance(p.vibrance, p.color_saturation), r, g, b, want);
  const auto got = apply_stage(Stage::kTone, img, p);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(bit_equal(got->data, want));
}

// A spare buffer's size and values never reach the result.
TEST(GradeColors, SpareBufferNeverChangesTheResult) {
  const WorkingRgb img = hostile_frame(31, 17);
  ColorGradeParams tone_only;
  tone_only.exposure = 0.3f, tone_only.contrast = 0.2f, tone_only.vibrance = 0.3f;
  ColorGradeParams calibration_and_lens;
  calibration_and_lens.calibration = {0.3f, 0.2f, -0.1f, 0.1f, 0.2f, -0.2f, 0.1f};
  calibration_and_lens.lens_vignette = -0.4f;
  const std::size_t n = img.data.size();
  for (const ColorGradeParams& p : {ColorGradeParams{}, tone_only, calibration_and_lens, every_stage_on()}) {
    const auto plain = grade_colors_cpu(img, p);
    ASSERT_TRUE(plain.ok());
    // For this frame n is 31 × 17 × 3 = 1581, so the spares hold 1581, 1881, 790 and 0 values:
    // exact, too long, too short and none.
    for (std::size_t size : {n, n + 300, n / 2, std::size_t(0)}) {
      SCOPED_TRACE(size);
      // The NaN fill makes a leftover value visible: if a stage read the spare or left part of it
      // unwritten, the comparison with the plain result would fail.
      const auto with_spare = grade_colors_cpu(img, p, std::vector<float>(size, std::nanf("")));
      ASSERT_TRUE(with_spare.ok());
      EXPECT_TRUE(bit_equal(with_spare->data, plain->data));
    }
  }
}

// Grading that takes the frame over gives the borrowed grading's result bit
// for bit, with dehaze reading its airlight from the input after the first
// stage has run, with a lone stage, and with none at all.
TEST(GradeColors, TakingTheFrameOverNeverChangesTheResult) {
  const WorkingRgb img = hostile_frame(29, 19);
  ColorGradeParams dehaze_after_calibration;
  dehaze_after_calibration.calibration = {0.3f, 0.2f, -0.1f, 0.1f, 0.2f, -0.2f, 0.1f};
  dehaze_after_calibration.dehaze = 0.6f, dehaze_after_calibration.shadows = 0.4f;
  ColorGradeParams grain_only;
  grain_only.grain_amount = 0.3f;
  // The tone block first: it frees the taken frame once its planes are made.
  ColorGradeParams planes_first;
  planes_first.shadows = -0.3f, planes_first.dehaze = 0.4f, planes_first.clarity = 0.2f;
  for (const ColorGradeParams& p :
       {ColorGradeParams{}, grain_only, dehaze_after_calibration, planes_first, every_stage_on()}) {
    const auto borrowed = grade_colors_cpu(img, p);
    // The parameter is taken by value, so this call copies `img`, which stays whole for the next
    // panel.
    const auto taken = grade_colors_cpu_taking(img, p);
    ASSERT_TRUE(borrowed.ok() && taken.ok());
    EXPECT_EQ(taken->width, img.width);
    EXPECT_EQ(taken->height, img.height);
    EXPECT_TRUE(bit_equal(taken->data, borrowed->data));
  }
  WorkingRgb short_frame = img;
  short_frame.data.pop_back();
  EXPECT_FALSE(grade_colors_cpu_taking(short_frame, every_stage_on()).ok());
}

// The noise filters of a frame the grading owns write over it: the result
// lives in the input's own storage (no second frame beside their planes),
// with the values of the filters that write a frame of their own.
TEST(GradeColors, NoiseFiltersOfATakenFrameWriteOverIt) {
  const WorkingRgb img = hostile_frame(37, 23);
  ColorGradeParams luminance, colour, both;
  luminance.noise_reduction = 0.6f, luminance.nr_contrast = 0.3f;
  colour.color_noise_reduction = 0.5f, colour.cnr_detail = 0.2f;
  both.noise_reduction = 0.4f, both.color_noise_reduction = 0.7f;
  for (const ColorGradeParams& p : {luminance, colour, both}) {
    const auto borrowed = grade_colors_cpu(img, p);
    WorkingRgb input = img;
    // Taken before the move. Moving a vector hands over its buffer, so the address stays valid and
    // can be compared with the result's.
    const float* storage = input.data.data();
    const auto taken = grade_colors_cpu_taking(std::move(input), p);
    ASSERT_TRUE(borrowed.ok() && taken.ok());
    EXPECT_EQ(taken->data.data(), storage);
    EXPECT_TRUE(bit_equal(taken->data, borrowed->data));
    // Rules out a pass by doing nothing: a skipped filter would also return the input's own
    // storage.
    EXPECT_FALSE(bit_equal(taken->data, img.data));
  }
}

// The stages that work pixel by pixel (white balance, calibration, HSL once
// its offsets are made, the vignette and defringing without distortion)
// write over a frame the grading owns, one after another, with the values
// of a grading into frames of its own.
TEST(GradeColors, PixelStagesOfATakenFrameWriteOverIt) {
  const WorkingRgb img = hostile_frame(41, 17);
  ColorGradeParams warm, calibrated, both, hsl, lens, chain;
  warm.global_temperature = 0.4f, warm.global_tint = -0.2f;
  calibrated.calibration = {0.3f, 0.2f, -0.1f, 0.1f, 0.2f, -0.2f, 0.1f};
  both.calibration = calibrated.calibration, both.global_temperature = -0.3f;
  hsl.hsl[0] = 0.5f, hsl.hsl[4] = -0.6f, hsl.hsl[11] = 0.7f;
  // Distortion stays at its default, since it resamples pixels from other positions and so could
  // not overwrite the frame it is reading.
  lens.lens_vignette = -0.4f, lens.lens_defringe_purple = 0.5f;
  // The whole panel is copied first and the HSL and vignette values are added after; the other
  // order would lose them.
  chain = warm;
  chain.hsl = hsl.hsl, chain.lens_vignette = 0.3f;
  for (const ColorGradeParams& p : {warm, calibrated, both, hsl, lens, chain}) {
    const auto borrowed = grade_colors_cpu(img, p);
    WorkingRgb input = img;
    const float* storage = input.data.data();
    const auto taken = grade_colors_cpu_taking(std::move(input), p);
    ASSERT_TRUE(borrowed.ok() && taken.ok());
    EXPECT_EQ(taken->data.data(), storage);
    EXPECT_TRUE(bit_equal(taken->data, borrowed->data));
    EXPECT_FALSE(bit_equal(taken->data, img.data));
  }
}

}  // namespace
}  // namespace zv::color_grading

namespace zv::color_grading {
namespace {

TEST(ApplyStage, ChecksLengthsAndNamesTheStage) {
  const WorkingRgb bad{std::vector<float>(10), 2, 2};
  for (Stage s : {Stage::kCalibration, Stage::kTone, Stage::kHsl, Stage::kDetail, Stage::kLens}) {
    const auto r = apply_stage(s, bad, ColorGradeParams{});
    ASSERT_FALSE(r.ok());
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the stage's name.
    EXPECT_EQ(r.message().rfind(stage_name(s), 0), 0u) << r.message();
  }
  const WorkingRgb good = hostile_frame(4, 3);
  // The image fits its size here, but the airlight source holds 10 values for 2 × 2 pixels, and
  // that alone must make the call fail.
  EXPECT_FALSE(apply_stage(Stage::kTone, good, ColorGradeParams{}, &bad).ok());
  const auto empty = apply_stage(Stage::kLens, WorkingRgb{{}, 0, 3}, ColorGradeParams{});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->height, 3u);
}

TEST(ApplyStage, SingleStageEqualsThePipelineWithOnlyThatStage) {
  const WorkingRgb img = hostile_frame(40, 30);
  const ColorGradeParams all = every_stage_on();
  for (Stage s : {Stage::kCalibration, Stage::kWhiteBalance, Stage::kHsl, Stage::kColorEditor, Stage::kGradingWheels,
                  Stage::kDetail, Stage::kGrain, Stage::kLens}) {
    SCOPED_TRACE(stage_name(s));
    EXPECT_TRUE(stage_runs(s, all));
    const auto alone = apply_stage(s, img, all);
    ASSERT_TRUE(alone.ok());
    EXPECT_FALSE(bit_equal(alone->data, img.data));
    // With a default panel the same stage must report that it does not run, so both answers of its
    // test are covered.
    EXPECT_FALSE(stage_runs(s, ColorGradeParams{}));
  }
  // Every stage in order by hand equals the pipeline.
  WorkingRgb cur = img;
  // The original frame goes in as the airlight source at each step, as the pipeline estimates the
  // airlight from its own input. Taking it from `cur` would use pixels already changed by
  // calibration and white balance, and with dehaze on the bits could differ.
  for (Stage s : {Stage::kCalibration, Stage::kWhiteBalance, Stage::kTone, Stage::kHsl, Stage::kColorEditor,
                  Stage::kGradingWheels, Stage::kDetail, Stage::kGrain, Stage::kLens})
    cur = *apply_stage(s, cur, all, &img);
  const auto piped = grade_colors_cpu(img, all);
  ASSERT_TRUE(piped.ok());
  EXPECT_TRUE(bit_equal(cur.data, piped->data));
}

}  // namespace
}  // namespace zv::color_grading
