#pragma once

// The CPU colour-grading pipeline, the reference every other colour path
// (GPU pipe, previews, exports) must agree with. Stage order:
//   1 copy · 2 calibration and shadow tint · 3 white balance ·
//   4 tone block (airlight; first pass: exposure, dehaze, clamp,
//     brightness, gamma 1.8, contrast, blacks/whites; shadows/highlights;
//     curves; vibrance/saturation with decoding; clarity) ·
//   5 HSL · 6 colour editor · 7 grading wheels ·
//   8 detail (luminance NR, chroma NR, sharpen) · 9 grain ·
//   10 lens (distortion, vignette, defringe).
// A stage whose values are neutral is skipped, so a neutral panel costs
// exactly one copy and returns the input bit for bit.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/color_grading/lens.hpp"

namespace zv::color_grading {

// The stages in pipeline order.
enum class Stage { kCalibration, kWhiteBalance, kTone, kHsl, kColorEditor, kGradingWheels, kDetail, kGrain, kLens };
const char* stage_name(Stage stage);

// Whether the stage's test lets it run for these (sanitized) values.
bool stage_runs(Stage stage, const ColorGradeParams& sanitized);

// One stage on a whole image, whatever its test says, returning a new
// image; `params` are sanitized here. The tone block estimates its airlight
// from `airlight_source` (the pipeline passes its own input), or from
// `image` when that is null. Error "<stage>: data holds …" when a length
// does not match its size. The span kernels of the stage headers assume
// checked sizes; this is their checked entry.
Result<WorkingRgb> apply_stage(Stage stage, const WorkingRgb& image, const ColorGradeParams& params,
                               const WorkingRgb* airlight_source = nullptr);

// Grades `image` (borrowed, unchanged) with `params` (sanitized here on a
// copy, so raw values are clamped as the ranges say) and returns a new
// image of the same size. A zero width or height gives an empty image of
// that size. Error "color_grading: data holds N values, width × height × 3
// needs M" when the data length does not match the size. Rows of each
// stage run on the engine's data-parallel pool. `spare` is a buffer the
// result may be written into (its values are ignored), such as the frame an
// earlier grading returned.
Result<WorkingRgb> grade_colors_cpu(const WorkingRgb& image, const ColorGradeParams& params,
                                   std::vector<float> spare = {});
// The same, taking `image` over: its frame is reused for a later stage's
// output as soon as no stage reads it any more, so a full frame fewer is
// alive while the stages run.
Result<WorkingRgb> grade_colors_cpu_taking(WorkingRgb image, const ColorGradeParams& params);

// Grading a frame too large to hold whole, one band of rows at a time. A
// band holds the rows band_input_rows names for the output rows it is to
// give (fewer at the frame's edges); of its output only those rows match
// the whole frame's grading, and grade_band returns just them. The
// shadows/highlights step smooths a luminance over a wider halo: the
// caller makes it from band_tone_luminance of the wider rows (with the
// frame's median scale from sampled pixels) and hands the band's rows of it
// in. Dehaze's airlight and the defringing's largest edge are the whole
// frame's: the caller gathers the airlight in a first pass over the bands
// (AirlightSample), and holds the pixels the defringing may change until
// the last band has given its edges (DefringeHold), or, when they are too
// many, measures the largest edge of the bands left (band_largest_edge).
struct GradeBand {
  uint32_t frame_width = 0, frame_height = 0;
  uint32_t first_row = 0;  // the band's first row in the frame
  std::span<const float> smooth;  // smoothed luminance of the band's rows, when shadows/highlights run
  float airlight = 1.0f;          // when dehaze runs
  RowSpan out;                    // the frame rows to return
  float largest_edge = 0.0f;      // when the defringing runs
  // When set, the defringing's pixels are held here, to be defringed once
  // the frame's largest edge is known, instead of largest_edge.
  DefringeHold* hold = nullptr;
};
// The halo the band's own steps need (dehaze's dark channel, clarity,
// HSL, noise reduction and sharpening), and the further halo of the
// shadows/highlights luminance (0 when it does not run).
uint32_t band_halo_rows(const ColorGradeParams& params, uint32_t frame_width, uint32_t frame_height);
uint32_t band_luminance_halo_rows(const ColorGradeParams& params, uint32_t frame_width, uint32_t frame_height);
// The rows of the grading's input a band giving output rows `out` holds:
// the lens stage's rows (the defringing's row of halo each side) moved
// back through the distortion to the rows it resamples, and the halo of
// the steps before it.
RowSpan band_input_rows(const ColorGradeParams& params, uint32_t frame_width, uint32_t frame_height, RowSpan out);
// Whether a first pass over the bands must gather the airlight or the
// largest edge.
bool band_needs_airlight(const ColorGradeParams& params);
bool band_needs_largest_edge(const ColorGradeParams& params);
// The rows above and below a band band_tone_luminance reads beside the
// rows whose luminance it is to give (dehaze's dark channel); of its
// output, those rows are dropped (except at the frame's edges, where the
// frame's own rows end).
uint32_t band_luminance_read_rows(const ColorGradeParams& params);
// The luminance shadows/highlights smooths (the stages before the tone
// block and its first pass, with the frame's airlight), of the band's rows.
std::vector<float> band_tone_luminance(const WorkingRgb& band, const ColorGradeParams& params, float airlight);
Result<WorkingRgb> grade_band(WorkingRgb band, const ColorGradeParams& params, const GradeBand& context);
// The largest defringing edge of the band's output rows: the grading up to
// the defringing itself.
Result<float> band_largest_edge(WorkingRgb band, const ColorGradeParams& params, const GradeBand& context);

}  // namespace zv::color_grading
