#pragma once

// Stage B of the skin stage on the CPU: brightening (with a highlight glow),
// whitening, body tone unification and temperature/tint inside the skin
// mask, always in this order. The GPU kernel stage_b does the same four
// steps in one pass on sRGB-encoded values; this twin brightens and whitens
// linear sRGB and measures the unification itself, at full size.

#include <span>
#include <cstdint>
#include <utility>

#include "bridge/face_parsing_data.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/skin/skin_stage_inputs.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"

namespace zv::skin_adjustment {

// The values of the retouch parameters stage B reads, sanitized.
struct SkinToneSettings {
  float brightness = 0;    // skinBrightnessDegree, 0..1
  float whitening = 0;     // skinWhiteningDegree, 0..1
  float unify_body = 0;    // skinToneUnifyBodyDegree, 0..1
  float temperature = 0;   // skinTemperature, −1..1
  float tint = 0;          // skinTint, −1..1
  int preset_index = 0;    // skinPresetIndex, 0..8
  float preset_degree = 0; // skinPresetDegree, 0..1
};
SkinToneSettings skin_tone_settings(const bridge::PortraitRetouchParams& params);

// A preset 1..8 with a degree above 0.00001: temperature and tint are then
// applied after the preset by the skin stage, not here.
bool preset_active(const SkinToneSettings& s);

// (width, height) at which the highlight map of the brightening is blurred:
// the image size up to a longer side of 800, else scaled to 800 (rounded,
// at least 1).
std::pair<std::uint32_t, std::uint32_t> glow_working_size(std::uint32_t width, std::uint32_t height);

// The brightening in pieces a band of rows can run: the lift inside the
// skin mask (`mask` the band's rows of it), giving the band's highlight map;
// the blur of that map brought to glow_working_size; the glow, from the
// band's rows of the blurred map brought back to the image's size.
FloatMask lift_skin_rows(WorkingRgb& band, std::span<const float> mask, float brightness);
FloatMask blur_glow_map(const FloatMaskView& small);
void glow_skin_rows(WorkingRgb& band, std::span<const float> glow, float brightness);

// A new image with the steps whose strengths are set; `image` is copied.
// The mask is fetched anew by each step that runs; its error ("无 skin_mask")
// ends the call at once. Missing statistics skip the unification silently.
Result<WorkingRgb> adjust_skin_working_rgb(const SkinStageInputs& inputs, const WorkingRgb& image,
                                           const SkinToneSettings& settings);

// Whether the settings need only per-pixel steps (whitening and the skin's
// white balance), which adjust_skin_rows can run on any band of rows.
bool skin_adjust_per_pixel(const SkinToneSettings& settings);
// Those steps on a band of the image, `mask` its rows of the skin mask; the
// same pixels as adjust_skin_working_rgb gives on those rows.
void adjust_skin_rows(WorkingRgb& band, std::span<const float> mask, const SkinToneSettings& settings);
// Its two halves, between which the body's unification runs.
void whiten_skin_rows(WorkingRgb& band, std::span<const float> mask, const SkinToneSettings& settings);
void white_balance_skin_rows(WorkingRgb& band, std::span<const float> mask, const SkinToneSettings& settings);

// The body's unification a band at a time (`body_mask` the band's rows of
// the skin mask less the faces' protect mask): the body's luminance
// histogram gathered over every band, then, with the level it sets, each
// band levelled and turned toward the hue (the face's, else the levelled
// body's mean from MaskedHueSum).
void add_body_histogram(WorkingRgb& band, std::span<const float> body_mask, LumaHistogram& body);
void level_body_rows(WorkingRgb& band, std::span<const float> body_mask, const LevelTarget& level, bool face);
void unify_hue_rows(WorkingRgb& band, std::span<const float> body_mask, const LevelTarget& level, float h_mean,
                    float unify_degree);

}  // namespace zv::skin_adjustment
