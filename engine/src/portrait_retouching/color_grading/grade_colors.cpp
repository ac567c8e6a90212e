#include "portrait_retouching/color_grading/grade_colors.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/calibration.hpp"
#include "portrait_retouching/color_grading/color_editor.hpp"
#include "portrait_retouching/color_grading/curves.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/grading_wheels.hpp"
#include "portrait_retouching/color_grading/grain.hpp"
#include "portrait_retouching/color_grading/hsl.hpp"
#include "portrait_retouching/color_grading/lens.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"
#include "portrait_retouching/color_grading/tone.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"
#include "portrait_retouching/color_grading/vibrance.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {

bool tone_block_runs(const ColorGradeParams& p) {
  return any_above(p.exposure, p.contrast, p.color_brightness, p.highlights, p.shadows, p.whites, p.blacks,
                   p.clarity, p.dehaze, p.vibrance, p.color_saturation) ||
         !curves_are_neutral(p.curves);
}

// Frames a stage writes whole: one a stage has given up (or the caller's
// spare) is written again instead of a fresh zero-filled one, which on a
// preview frame costs as much as a cheap stage's pixel work.
class FramePool {
 public:
  explicit FramePool(std::vector<float> spare) : spare_(std::move(spare)) {}

  // n values whose contents are unspecified.
  std::vector<float> take(std::size_t n) {
    if (spare_.capacity() < n) return new_buffer(n);
    std::vector<float> v = std::move(spare_);
    spare_ = {};
    v.resize(n);
    return v;
  }
  std::vector<float> copy_of(const std::vector<float>& src) {
    std::vector<float> v = take(src.size());
    std::copy(src.begin(), src.end(), v.begin());
    return v;
  }
  // The spare itself, whatever its size, for a stage that takes its
  // storage later.
  std::vector<float> hand_over() { return std::exchange(spare_, {}); }
  void give(std::vector<float> v) {
    if (v.capacity() > spare_.capacity()) spare_ = std::move(v);
  }
  // Frees the spare: before a step whose planes would otherwise sit beside
  // a frame nobody writes.
  void drop() { free_buffer(spare_); }

 private:
  std::vector<float> spare_;
};

// The dehaze airlight of a call's input (not of the current image).
float airlight_of(const WorkingRgb& input, const ColorGradeParams& p) {
  return std::fabs(p.dehaze) > 1e-5f ? estimate_airlight(input, p) : 1.0f;
}

// `releasable`, when given, owns `current` and may be emptied once the
// block no longer reads it.
std::vector<float> run_tone_block(float airlight, const std::vector<float>& current, uint32_t w, uint32_t h,
                                  const ColorGradeParams& p, FramePool& pool, std::vector<float>* releasable,
                                  const GradeBand* band) {
  const ToneFirstPassPrepared first = prepare_tone_first_pass(p, airlight);
  const ShadowsHighlightsPrepared shadows = prepare_shadows_highlights(p.shadows, p.highlights);
  const VibrancePrepared vibrance = prepare_vibrance(p.vibrance, p.color_saturation);
  std::vector<float> out;
  if (shadows.active) {
    // Shadows/highlights filter whole planes between the per-pixel steps.
    pool.drop();
    std::vector<float> r, g, b;
    tone_first_pass(first, current.data(), w, h, r, g, b);
    // The planes hold all the block needs: the frame goes before the
    // filter's planes are made.
    if (releasable) free_buffer(*releasable);
    if (band)
      apply_shadows_highlights_gains(shadows, r, g, b, band->smooth);
    else
      apply_shadows_highlights(shadows, r, g, b, w, h);
    if (!curves_are_neutral(p.curves)) apply_tone_curves(prepare_curves(p.curves), r, g, b);
    apply_vibrance_saturation(vibrance, r, g, b, out);
  } else {
    // The same steps pixel by pixel, without the planes.
    const CurvesPrepared curves = prepare_curves(p.curves);
    out = pool.take(current.size());
    parallel_rows(h, [&](std::size_t y0, std::size_t y1) {
      ToneFirstPassRows rows(first, current.data(), w, h);
      for (std::size_t y = y0; y < y1; ++y) {
        rows.start_row(y);
        for (std::size_t x = 0; x < w; ++x) {
          float px[3];
          rows.pixel(x, px);
          if (curves.active) curves_pixel(curves, px);
          finish_tone_pixel(vibrance, px, &out[3 * (y * w + x)]);
        }
      }
    });
  }
  const ClarityPrepared clarity =
      band ? prepare_clarity(p.clarity, band->frame_width, band->frame_height) : prepare_clarity(p.clarity, w, h);
  // In the block's own frame: a second full frame here would set the
  // block's peak.
  if (clarity.active) apply_clarity_in_place(clarity, out, w, h);
  return out;
}

}  // namespace

const char* stage_name(Stage stage) {
  switch (stage) {
    case Stage::kCalibration: return "calibration";
    case Stage::kWhiteBalance: return "white_balance";
    case Stage::kTone: return "tone";
    case Stage::kHsl: return "hsl";
    case Stage::kColorEditor: return "color_editor";
    case Stage::kGradingWheels: return "grading_wheels";
    case Stage::kDetail: return "detail";
    case Stage::kGrain: return "grain";
    case Stage::kLens: return "lens";
  }
  return "color_grading";
}

bool stage_runs(Stage stage, const ColorGradeParams& p) {
  switch (stage) {
    case Stage::kCalibration: return prepare_calibration(p.calibration).active;
    case Stage::kWhiteBalance: return prepare_white_balance(p.global_temperature, p.global_tint).active;
    case Stage::kTone: return tone_block_runs(p);
    case Stage::kHsl: return prepare_hsl(p.hsl).active;
    case Stage::kColorEditor: return any_at_least(p.ce_hue_shift, p.ce_sat_shift, p.ce_lum_shift);
    case Stage::kGradingWheels:
      return any_at_least(p.cg_shadow_sat, p.cg_shadow_lum, p.cg_midtone_sat, p.cg_midtone_lum, p.cg_highlight_sat,
                          p.cg_highlight_lum, p.cg_global_sat, p.cg_global_lum);
    case Stage::kDetail: return any_at_least(p.sharpen_amount, p.noise_reduction, p.color_noise_reduction);
    case Stage::kGrain: return prepare_grain(p.grain_amount).active;
    case Stage::kLens:
      return any_at_least(p.lens_distortion, p.lens_vignette, p.lens_defringe_purple, p.lens_defringe_green);
  }
  return false;
}

namespace {

// The stage's pixel work on a checked, non-empty frame, into a buffer of
// its own (never cur's).
std::vector<float> run_stage(Stage stage, const std::vector<float>& cur, uint32_t w, uint32_t h,
                             const ColorGradeParams& p, float airlight, FramePool& pool,
                             std::vector<float>* releasable = nullptr, const GradeBand* band = nullptr) {
  const std::size_t pixels = std::size_t(w) * h;
  switch (stage) {
    case Stage::kCalibration: {
      std::vector<float> next = pool.take(cur.size());
      calibrate_pixels(prepare_calibration(p.calibration), cur.data(), next.data(), pixels);
      return next;
    }
    case Stage::kWhiteBalance: {
      std::vector<float> next = pool.take(cur.size());
      white_balance_pixels(prepare_white_balance(p.global_temperature, p.global_tint), cur.data(), next.data(),
                           pixels);
      return next;
    }
    case Stage::kTone: return run_tone_block(airlight, cur, w, h, p, pool, releasable, band);
    case Stage::kHsl: return apply_hsl(prepare_hsl(p.hsl), cur, w, h, pool.hand_over());
    case Stage::kColorEditor:
      return apply_color_editor(prepare_color_editor(p.ce_hue_center, p.ce_hue_range, p.ce_smoothness,
                                                     p.ce_hue_shift, p.ce_sat_shift, p.ce_lum_shift),
                                cur, pool.take(cur.size()));
    case Stage::kGradingWheels: return apply_grading_wheels(prepare_wheels(p), cur, pool.take(cur.size()));
    case Stage::kDetail: {
      // Each step reads the last one's frame (the stage's input first) and
      // writes into the pool's spare; the frame it read becomes the spare.
      std::vector<float> out;
      bool stepped = false;
      // `cur` may be the releasable frame itself, empty after the first step.
      const std::size_t frame_size = cur.size();
      const auto step = [&](const auto& run) {
        std::vector<float> next = run(stepped ? std::span<const float>(out) : std::span<const float>(cur),
                                      pool.take(frame_size));
        if (stepped) pool.give(std::move(out));
        // Later steps read only the last step's frame: the stage's input
        // becomes the next step's storage when nobody else reads it.
        if (!stepped && releasable) {
          pool.give(std::move(*releasable));
          *releasable = {};
        }
        out = std::move(next);
        stepped = true;
      };
      // The noise filters hold five planes beside their frame; on a frame
      // the stage owns they write over it, with the spare given up first, so
      // no second frame sits beside those planes.
      const auto step_in_place = [&](const auto& run, const auto& run_in_place) {
        if (!stepped && !releasable) return step(run);
        pool.drop();
        if (!stepped) out = std::exchange(*releasable, {});
        run_in_place(out);
        stepped = true;
      };
      const LuminanceNoisePrepared nr = prepare_luminance_noise(p.noise_reduction, p.nr_detail, p.nr_contrast);
      if (nr.active)
        step_in_place(
            [&](std::span<const float> f, std::vector<float> s) {
              return reduce_luminance_noise(nr, f, w, h, std::move(s));
            },
            [&](std::vector<float>& f) { reduce_luminance_noise_in_place(nr, f, w, h); });
      const ColorNoisePrepared cnr = prepare_color_noise(p.color_noise_reduction, p.cnr_detail, p.cnr_smoothness);
      if (cnr.active)
        step_in_place(
            [&](std::span<const float> f, std::vector<float> s) {
              return reduce_color_noise(cnr, f, w, h, std::move(s));
            },
            [&](std::vector<float>& f) { reduce_color_noise_in_place(cnr, f, w, h); });
      const SharpenPrepared sharp = prepare_sharpen(p.sharpen_amount, p.sharpen_radius, p.sharpen_detail);
      if (sharp.active)
        step([&](std::span<const float> f, std::vector<float> s) { return sharpen(sharp, f, w, h, std::move(s)); });
      return stepped ? std::move(out) : pool.copy_of(cur);
    }
    case Stage::kGrain:
      return apply_grain(prepare_grain(p.grain_amount), cur, w, h, pool.take(cur.size()), band ? band->first_row : 0);
    case Stage::kLens: {
      // The distortion resamples the stage's input straight into the
      // pool's frame: a copy first would hold a third frame.
      const DistortionPrepared dist = prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, w, h);
      std::vector<float> out =
          dist.active ? correct_distortion(dist, cur, w, h, pool.take(cur.size())) : pool.copy_of(cur);
      const VignettePrepared vig = prepare_vignette(p.lens_vignette, p.lens_vignette_midpoint, w, h);
      if (vig.active) apply_vignette(vig, out, w, h);
      const DefringePrepared fringe = prepare_defringe(p.lens_defringe_purple, p.lens_defringe_green);
      if (fringe.active) defringe(fringe, out, w, h);
      return out;
    }
  }
  return pool.copy_of(cur);
}

constexpr Stage kOrder[] = {Stage::kCalibration, Stage::kWhiteBalance, Stage::kTone,
                            Stage::kHsl,         Stage::kColorEditor,  Stage::kGradingWheels,
                            Stage::kDetail,      Stage::kGrain,        Stage::kLens};

}  // namespace

Result<WorkingRgb> apply_stage(Stage stage, const WorkingRgb& image, const ColorGradeParams& raw,
                               const WorkingRgb* airlight_source) {
  if (auto ok = check_frame(stage_name(stage), image.data.size(), image.width, image.height); !ok)
    return ok.error();
  const WorkingRgb& source = airlight_source ? *airlight_source : image;
  if (auto ok = check_frame(stage_name(stage), source.data.size(), source.width, source.height); !ok)
    return ok.error();
  ColorGradeParams p = raw;
  sanitize(p);
  if (image.data.empty()) return image;
  FramePool pool({});
  const float airlight = stage == Stage::kTone ? airlight_of(source, p) : 1.0f;
  return WorkingRgb{run_stage(stage, image.data, image.width, image.height, p, airlight, pool), image.width,
                    image.height};
}

namespace {

// The stages in order over a checked frame. When `input` is the caller's
// own frame it is handed to the pool (or freed) once the first stage has
// read it: the tone block's airlight, the only later reader, is taken
// before.
Result<WorkingRgb> grade_frames(const WorkingRgb& image, const ColorGradeParams& raw, std::vector<float> spare,
                                WorkingRgb* input, const GradeBand* band = nullptr) {
  if (auto ok = check_frame("color_grading", image.data.size(), image.width, image.height); !ok) return ok.error();
  ColorGradeParams p = raw;
  sanitize(p);
  const uint32_t w = image.width, h = image.height;
  if (w == 0 || h == 0) return WorkingRgb{image.data, w, h};
  FramePool pool(std::move(spare));
  // A band never runs dehaze, the one reader of the airlight.
  const float airlight = !band && stage_runs(Stage::kTone, p) ? airlight_of(image, p) : 1.0f;
  // The first stage reads the input itself; each later one the frame before.
  std::vector<float> cur;
  bool owned = false;
  for (Stage stage : kOrder) {
    if (!stage_runs(stage, p)) continue;
    const std::vector<float>& in = owned ? cur : image.data;
    // The stage may free its input early when nobody else reads it: the
    // frame before, or the caller's frame it handed over.
    std::vector<float>* releasable = owned ? &cur : input ? &input->data : nullptr;
    std::vector<float> next = run_stage(stage, in, w, h, p, airlight, pool, releasable, band);
    if (owned) pool.give(std::move(cur));
    cur = std::move(next);
    owned = true;
    if (input && !input->data.empty()) {
      pool.give(std::move(input->data));
      input->data = {};
    }
  }
  if (!owned) {
    if (input) return std::move(*input);
    cur = pool.copy_of(image.data);
  }
  return WorkingRgb{std::move(cur), w, h};
}

}  // namespace

Result<WorkingRgb> grade_colors_cpu(const WorkingRgb& image, const ColorGradeParams& raw, std::vector<float> spare) {
  return grade_frames(image, raw, std::move(spare), nullptr);
}

Result<WorkingRgb> grade_colors_cpu_taking(WorkingRgb image, const ColorGradeParams& params) {
  return grade_frames(image, params, {}, &image);
}

const char* band_unsupported_stage(const ColorGradeParams& raw) {
  ColorGradeParams p = raw;
  sanitize(p);
  if (stage_runs(Stage::kTone, p) && std::fabs(p.dehaze) > 1e-5f) return "dehaze";
  if (stage_runs(Stage::kLens, p)) return stage_name(Stage::kLens);
  return nullptr;
}

uint32_t band_halo_rows(const ColorGradeParams& raw, uint32_t frame_width, uint32_t frame_height) {
  ColorGradeParams p = raw;
  sanitize(p);
  uint32_t halo = 0;
  if (stage_runs(Stage::kTone, p)) {
    const ClarityPrepared clarity = prepare_clarity(p.clarity, frame_width, frame_height);
    if (clarity.active) halo += clarity.radius;
  }
  // HSL's running mean of radius 2.
  if (stage_runs(Stage::kHsl, p)) halo += 2;
  if (stage_runs(Stage::kDetail, p)) {
    // The luminance noise's guided filter (two means), the colour noise's
    // box passes, the sharpening's two box passes.
    const LuminanceNoisePrepared nr = prepare_luminance_noise(p.noise_reduction, p.nr_detail, p.nr_contrast);
    if (nr.active) halo += 2 * nr.radius;
    const ColorNoisePrepared cnr = prepare_color_noise(p.color_noise_reduction, p.cnr_detail, p.cnr_smoothness);
    if (cnr.active) halo += cnr.radius * cnr.passes;
    const SharpenPrepared sharp = prepare_sharpen(p.sharpen_amount, p.sharpen_radius, p.sharpen_detail);
    if (sharp.active) halo += 2 * sharp.radius;
  }
  return halo;
}

uint32_t band_luminance_halo_rows(const ColorGradeParams& raw, uint32_t frame_width, uint32_t frame_height) {
  ColorGradeParams p = raw;
  sanitize(p);
  if (!stage_runs(Stage::kTone, p) || !prepare_shadows_highlights(p.shadows, p.highlights).active) return 0;
  // The guided filter's two box means.
  return 2 * luminance_smoothing_radius(frame_width, frame_height);
}

std::vector<float> band_tone_luminance(const WorkingRgb& band, const ColorGradeParams& raw) {
  ColorGradeParams p = raw;
  sanitize(p);
  FramePool pool({});
  std::vector<float> cur = copy_buffer(band.data);
  for (Stage stage : {Stage::kCalibration, Stage::kWhiteBalance}) {
    if (!stage_runs(stage, p)) continue;
    std::vector<float> next = run_stage(stage, cur, band.width, band.height, p, 1.0f, pool);
    pool.give(std::move(cur));
    cur = std::move(next);
  }
  pool.drop();
  std::vector<float> r, g, b;
  tone_first_pass(prepare_tone_first_pass(p, 1.0f), cur.data(), band.width, band.height, r, g, b);
  free_buffer(cur);
  return shadows_highlights_luminance(r, g, b);
}

Result<WorkingRgb> grade_band(WorkingRgb band, const ColorGradeParams& params, const GradeBand& context) {
  return grade_frames(band, params, {}, &band, &context);
}

}  // namespace zv::color_grading
