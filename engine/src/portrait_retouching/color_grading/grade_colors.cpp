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

// The defringing's halo: its edges read a row each side.
uint32_t defringe_halo(const ColorGradeParams& p) {
  return prepare_defringe(p.lens_defringe_purple, p.lens_defringe_green).active ? 1 : 0;
}

// The rows a band's lens stage writes for its output rows.
RowSpan lens_rows(const ColorGradeParams& p, uint32_t frame_height, RowSpan out) {
  const uint32_t halo = defringe_halo(p);
  return {out.first - std::min(out.first, halo), std::min(frame_height, out.last + halo)};
}

// Whether `cur` is the frame the stage may take over: nobody else reads it.
bool owns_frame(const std::vector<float>& cur, const std::vector<float>* releasable) {
  return releasable && !cur.empty() && releasable->data() == cur.data();
}

// Where a pixel-by-pixel stage reads and writes: over its input when it
// owns it (each pixel is read whole before it is written), else into the
// pool's frame. A fresh frame beside the input cost the kernel's clearing
// of its pages and a second frame of memory.
struct PointwiseFrames {
  const float* in;
  std::vector<float> out;
};
PointwiseFrames pointwise_frames(const std::vector<float>& cur, FramePool& pool, std::vector<float>* releasable) {
  if (owns_frame(cur, releasable)) {
    std::vector<float> frame = std::exchange(*releasable, {});
    const float* in = frame.data();
    return {in, std::move(frame)};
  }
  return {cur.data(), pool.take(cur.size())};
}

// Distortion, vignette and defringing of the frame, or of a band's lens
// rows (the frame's geometry, the band's rows). With `measured_edge` the
// band's largest edge is stored there instead of defringing.
std::vector<float> run_lens(const std::vector<float>& cur, uint32_t w, uint32_t h, const ColorGradeParams& p,
                            FramePool& pool, const GradeBand* band, float* measured_edge,
                            std::vector<float>* releasable) {
  const uint32_t frame_h = band ? band->frame_height : h;
  const uint32_t first = band ? band->first_row : 0;
  const RowSpan rows = band ? lens_rows(p, frame_h, band->out) : RowSpan{0, h};
  const std::size_t size = std::size_t(rows.last - rows.first) * w * 3;
  // The distortion resamples the stage's input straight into the pool's
  // frame: a copy first would hold a third frame.
  const DistortionPrepared dist = prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, w, frame_h);
  std::vector<float> out;
  if (dist.active) {
    out = correct_distortion_rows(dist, cur, first, w, frame_h, rows.first, rows.last, pool.take(size));
  } else if (!band && owns_frame(cur, releasable)) {
    // The vignette and the defringing work in place: the frame itself,
    // without a copy of it into another.
    out = std::exchange(*releasable, {});
  } else {
    out = pool.take(size);
    std::copy_n(cur.begin() + std::ptrdiff_t(std::size_t(rows.first - first) * w * 3), size, out.begin());
  }
  const VignettePrepared vig = prepare_vignette(p.lens_vignette, p.lens_vignette_midpoint, w, frame_h);
  if (vig.active) apply_vignette(vig, out, w, frame_h, rows.first);
  const DefringePrepared fringe = prepare_defringe(p.lens_defringe_purple, p.lens_defringe_green);
  if (!band) {
    if (fringe.active) defringe(fringe, out, w, h);
    return out;
  }
  if (fringe.active && w >= 3 && frame_h >= 3) {
    const std::vector<float> edges = defringe_edges(out, w, rows.last - rows.first);
    if (measured_edge) *measured_edge = largest_edge(edges);
    else if (band->hold) band->hold->keep(out, edges, w, rows.first, band->out.first, band->out.last);
    else defringe_with_edges(fringe, out, edges, band->largest_edge);
  }
  return out;
}

// The stage's pixel work on a checked, non-empty frame, into a buffer of
// its own: never cur's, unless cur is the releasable frame it takes over.
std::vector<float> run_stage(Stage stage, const std::vector<float>& cur, uint32_t w, uint32_t h,
                             const ColorGradeParams& p, float airlight, FramePool& pool,
                             std::vector<float>* releasable = nullptr, const GradeBand* band = nullptr,
                             float* measured_edge = nullptr) {
  const std::size_t pixels = std::size_t(w) * h;
  switch (stage) {
    case Stage::kCalibration: {
      PointwiseFrames f = pointwise_frames(cur, pool, releasable);
      calibrate_pixels(prepare_calibration(p.calibration), f.in, f.out.data(), pixels);
      return std::move(f.out);
    }
    case Stage::kWhiteBalance: {
      PointwiseFrames f = pointwise_frames(cur, pool, releasable);
      white_balance_pixels(prepare_white_balance(p.global_temperature, p.global_tint), f.in, f.out.data(), pixels);
      return std::move(f.out);
    }
    case Stage::kTone: return run_tone_block(airlight, cur, w, h, p, pool, releasable, band);
    case Stage::kHsl: {
      if (!owns_frame(cur, releasable)) return apply_hsl(prepare_hsl(p.hsl), cur, w, h, pool.hand_over());
      // Its pixels are written over its input, each from that pixel alone
      // once the offset planes are made: no third frame beside the planes,
      // and the spare nobody writes goes first.
      pool.drop();
      const std::span<const float> frame(cur);
      return apply_hsl(prepare_hsl(p.hsl), frame, w, h, std::exchange(*releasable, {}));
    }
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
    case Stage::kLens: return run_lens(cur, w, h, p, pool, band, measured_edge, releasable);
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
                                WorkingRgb* input, const GradeBand* band = nullptr, float* measured_edge = nullptr) {
  if (auto ok = check_frame("color_grading", image.data.size(), image.width, image.height); !ok) return ok.error();
  ColorGradeParams p = raw;
  sanitize(p);
  const uint32_t w = image.width, h = image.height;
  if (w == 0 || h == 0) return WorkingRgb{image.data, w, h};
  FramePool pool(std::move(spare));
  // A band's airlight is the whole frame's, gathered before.
  const float airlight = band ? band->airlight : stage_runs(Stage::kTone, p) ? airlight_of(image, p) : 1.0f;
  if (band && stage_runs(Stage::kLens, p)) {
    const DistortionPrepared dist =
        prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, w, band->frame_height);
    const RowSpan rows = lens_rows(p, band->frame_height, band->out);
    const RowSpan source = distortion_source_rows(dist, w, band->frame_height, rows.first, rows.last);
    if (source.first < band->first_row || source.last > band->first_row + h)
      return make_error("分带调色: 镜头校正读取的行不在本带内");
  }
  // The first stage reads the input itself; each later one the frame before.
  std::vector<float> cur;
  bool owned = false;
  for (Stage stage : kOrder) {
    if (!stage_runs(stage, p)) continue;
    const std::vector<float>& in = owned ? cur : image.data;
    // The stage may free its input early when nobody else reads it: the
    // frame before, or the caller's frame it handed over.
    std::vector<float>* releasable = owned ? &cur : input ? &input->data : nullptr;
    std::vector<float> next = run_stage(stage, in, w, h, p, airlight, pool, releasable, band, measured_edge);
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
  const uint32_t rows = uint32_t(cur.size() / 3 / w);
  return WorkingRgb{std::move(cur), w, rows};
}

}  // namespace

Result<WorkingRgb> grade_colors_cpu(const WorkingRgb& image, const ColorGradeParams& raw, std::vector<float> spare) {
  return grade_frames(image, raw, std::move(spare), nullptr);
}

Result<WorkingRgb> grade_colors_cpu_taking(WorkingRgb image, const ColorGradeParams& params) {
  return grade_frames(image, params, {}, &image);
}

uint32_t band_halo_rows(const ColorGradeParams& raw, uint32_t frame_width, uint32_t frame_height) {
  ColorGradeParams p = raw;
  sanitize(p);
  uint32_t halo = 0;
  if (stage_runs(Stage::kTone, p)) {
    // Dehaze's mean of the dark channel over nine neighbours.
    if (prepare_dehaze(p.dehaze, 1.0f).active) halo += 1;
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

RowSpan band_input_rows(const ColorGradeParams& raw, uint32_t frame_width, uint32_t frame_height, RowSpan out) {
  ColorGradeParams p = raw;
  sanitize(p);
  RowSpan rows = out;
  if (stage_runs(Stage::kLens, p)) {
    rows = lens_rows(p, frame_height, out);
    const DistortionPrepared dist =
        prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, frame_width, frame_height);
    rows = distortion_source_rows(dist, frame_width, frame_height, rows.first, rows.last);
  }
  const uint32_t halo = band_halo_rows(p, frame_width, frame_height);
  return {rows.first - std::min(rows.first, halo), std::min(frame_height, rows.last + halo)};
}

bool band_needs_airlight(const ColorGradeParams& raw) {
  ColorGradeParams p = raw;
  sanitize(p);
  return stage_runs(Stage::kTone, p) && prepare_dehaze(p.dehaze, 1.0f).active;
}

bool band_needs_largest_edge(const ColorGradeParams& raw) {
  ColorGradeParams p = raw;
  sanitize(p);
  return stage_runs(Stage::kLens, p) && defringe_halo(p) > 0;
}

uint32_t band_luminance_read_rows(const ColorGradeParams& params) { return band_needs_airlight(params) ? 1 : 0; }

std::vector<float> band_tone_luminance(const WorkingRgb& band, const ColorGradeParams& raw, float airlight) {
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
  tone_first_pass(prepare_tone_first_pass(p, airlight), cur.data(), band.width, band.height, r, g, b);
  free_buffer(cur);
  return shadows_highlights_luminance(r, g, b);
}

namespace {

// Only the band's output rows of a graded band.
Result<WorkingRgb> band_out_rows(Result<WorkingRgb> graded, const ColorGradeParams& params, const GradeBand& context) {
  if (!graded) return graded;
  ColorGradeParams p = params;
  sanitize(p);
  const uint32_t first =
      stage_runs(Stage::kLens, p) ? lens_rows(p, context.frame_height, context.out).first : context.first_row;
  const uint32_t last = first + graded->height;
  if (context.out.first < first || context.out.last > last) return make_error("分带调色: 输出行不在本带内");
  const std::size_t row = std::size_t(graded->width) * 3;
  graded->data.erase(graded->data.begin() + std::ptrdiff_t((context.out.last - first) * row), graded->data.end());
  graded->data.erase(graded->data.begin(), graded->data.begin() + std::ptrdiff_t((context.out.first - first) * row));
  graded->height = context.out.last - context.out.first;
  return graded;
}

}  // namespace

Result<WorkingRgb> grade_band(WorkingRgb band, const ColorGradeParams& params, const GradeBand& context) {
  return band_out_rows(grade_frames(band, params, {}, &band, &context), params, context);
}

Result<float> band_largest_edge(WorkingRgb band, const ColorGradeParams& params, const GradeBand& context) {
  float largest = 0.0f;
  auto graded = grade_frames(band, params, {}, &band, &context, &largest);
  if (!graded) return graded.error();
  return largest;
}

}  // namespace zv::color_grading
