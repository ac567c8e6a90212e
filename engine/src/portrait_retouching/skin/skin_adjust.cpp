/*
 * Adjusts skin tone on a linear working image in a fixed sequence: brightening with a highlight
 * glow, whitening, evening out body tone, then white balance. The whole-image path copies its
 * input and lets each step work on the previous step's result, asking the stage inputs for a skin
 * mask at the image's size. Brightening and tone unification depend on blurred or measured data
 * from the whole image, so they are split into measuring and applying pieces that also accept
 * bands of rows. Whitening and white balance need one pixel and its mask value, so a band can be
 * finished alone.
 */
#include "portrait_retouching/skin/skin_adjust.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/image/retouch/retouch_kernels.hpp"
#include "common/image/working_rgb_masked.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"
#include "portrait_retouching/masks/mask_reduce.hpp"
#include "portrait_retouching/masks/resized_masks.hpp"
#include "portrait_retouching/masks/soft_mask_clean.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"

namespace zv::skin_adjustment {
namespace {

constexpr std::string_view kLog = "zorvik_ai_native::portrait_retouching::skin_adjustment";
// Degrees this close to zero count as switched off.
constexpr float kNeutral = 0.00001f;
constexpr std::uint32_t kGlowSide = 800;

// Clamps to 0..1 and eases both ends: 0.25 becomes 0.15625, while 0.5 stays 0.5. Faint mask edges
// therefore weigh less than a straight ramp would give them.
float smoothstep_mask(float m) {
  if (m <= 0.0f) return 0.0f;
  if (m >= 1.0f) return 1.0f;
  return m * m * (3.0f - 2.0f * m);
}

// out pixel i = f(in pixel i, i), rows on the data-parallel pool.
template <typename F>
void map_pixels(WorkingRgb& image, F&& f) {
  const std::size_t w = image.width;
  // Row ranges run at the same time, so f may write only to pixel i or to slot i of another
  // buffer. Shared counters do not belong in it.
  parallel_rows(image.height, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b * w; i < e * w; ++i) f(image.data.data() + i * 3, i);
  });
}

std::string shape_line(const WorkingRgb& image, float degree, const char* tail) {
  char buf[96];
  // The text is cut to fit the buffer, terminator included, if it would run longer.
  std::snprintf(buf, sizeof buf, "?? %ux%u, ?? %.3f%s", image.width, image.height, double(degree), tail);
  return buf;
}

// The highlight map blurred at a side of at most 800; none when the blur
// gives nothing.
std::optional<FloatMask> blurred_highlights(const FloatMask& map, std::uint32_t w, std::uint32_t h) {
  // The size comes back as columns then rows, while resize_mask_bilinear takes rows first; hence
  // the swapped order in both resize calls.
  const auto [cols, rows] = glow_working_size(w, h);
  auto small = resize_mask_bilinear(map, rows, cols);
  if (!small) return std::nullopt;
  FloatMask blurred = blur_glow_map(*small);
  if (blurred.empty()) return std::nullopt;
  auto back = resize_mask_bilinear(blurred, h, w);
  if (!back) return std::nullopt;
  return std::move(*back);
}

Status brighten(const SkinStageInputs& in, WorkingRgb& image, float b) {
  auto mask = in.warped_skin_mask(image.width, image.height);
  if (!mask) return mask.error();
  log::info(kLog, "=== 肤色明暗 WorkingRgb ===");
  log::info(kLog, shape_line(image, b, ""));
  // The lift changes image first and the map is taken from the lifted pixels, so the glow follows
  // the highlights as they are after brightening.
  const FloatMask map = lift_skin_rows(image, mask->values, b);
  const auto glow = blurred_highlights(map, image.width, image.height);
  // Without a glow map the lift already made is kept and the step still counts as done.
  if (!glow) return ok_status();
  glow_skin_rows(image, glow->values, b);
  return ok_status();
}

// The weight is computed from the pixel before whiten_linear overwrites that same pixel.
void whiten_pixels(WorkingRgb& image, std::span<const float> mask, float wd) {
  map_pixels(image, [&](float* p, std::size_t i) {
    retouch_kernels::whiten_linear(p, retouch_kernels::whitening_weight(p, mask[i]), wd, p);
  });
}

void white_balance_pixels(WorkingRgb& image, std::span<const float> mask, float temperature, float tint) {
  map_pixels(image, [&](float* p, std::size_t i) {
    retouch_kernels::masked_white_balance(p, mask[i], temperature, tint, p);
  });
}

// An active preset switches the manual temperature and tint off. Otherwise either one, in either
// direction, is enough to run the step.
bool skin_white_balance(const SkinToneSettings& s) {
  return !preset_active(s) && (std::fabs(s.temperature) > kNeutral || std::fabs(s.tint) > kNeutral);
}

// The mask is fetched at the image's size before any pixel changes, so a mask error leaves image
// as it came in.
Status whiten(const SkinStageInputs& in, WorkingRgb& image, float wd) {
  auto mask = in.warped_skin_mask(image.width, image.height);
  if (!mask) return mask.error();
  log::info(kLog, "=== 美白 WorkingRgb ===");
  log::info(kLog, shape_line(image, wd, ", kernel=?"));
  whiten_pixels(image, mask->values, wd);
  return ok_status();
}

Status unify(const SkinStageInputs& in, WorkingRgb& image, float u) {
  auto skin = in.warped_skin_mask(image.width, image.height);
  if (!skin) return skin.error();
  // The face is measured before the body is levelled, so its reference does not depend on the
  // changes below.
  const std::optional<FaceReference> face = measure_face_reference(in, image, false);
  log::info(kLog, face_reference_text(face));
  std::optional<FloatMask> protect;
  // The protect mask callback is optional; when unset, cleaning gets no protect mask.
  if (in.warped_face_protect_mask) protect = in.warped_face_protect_mask(image.width, image.height);
  auto cleaned = mask_utils::clean_soft_mask(
      protect ? std::optional<FloatMaskView>(protect->view()) : std::nullopt, *skin);
  if (!cleaned) return ok_status();  // a protect mask of another size: nothing can be measured
  const FloatMask& mask = *cleaned;
  // With no skin left after cleaning, or a negligible degree, the image stays as it is.
  const bool any = std::any_of(mask.values.begin(), mask.values.end(), [](float v) { return v > 0.0f; });
  if (!any || u < kNeutral) return ok_status();

  LumaHistogram body;
  add_body_histogram(image, mask.values, body);
  // The mask can hold values above zero and still none above the selection threshold; the
  // histogram is then empty and gives no level to aim at.
  if (body.count == 0) return ok_status();
  const LevelTarget level = level_target(body, face, u);
  level_body_rows(image, mask.values, level, face.has_value());
  // Without a face the target hue is the body's own mean, measured after levelling and before hue
  // unification. Moving this line across either call would change the result.
  const float h_mean = face ? face->hue
                            : working_rgb::masked_mean_hue(image, mask, level.body_median, image.width, image.height);
  unify_hue_rows(image, mask.values, level, h_mean, u);
  return ok_status();
}

}  // namespace

// Lifts the masked skin in place and returns a highlight weight for each pixel. The mask needs one
// value per pixel of the band. The two passes share the eased mask, and the second reads the
// lifted values, so they cannot swap places.
FloatMask lift_skin_rows(WorkingRgb& band, std::span<const float> mask, float b) {
  std::vector<float> sm(mask.begin(), mask.end());
  for (float& v : sm) v = smoothstep_mask(v);
  map_pixels(band, [&](float* p, std::size_t i) { retouch_kernels::hsv_lift(p, sm[i], b, p); });
  FloatMask map(band.height, band.width);
  map_pixels(band, [&](float* p, std::size_t i) { map.values[i] = retouch_kernels::highlight_weight(p, sm[i]); });
  return map;
}

namespace {

// Display luminance 0..255 as the unification measures it.
std::vector<float> unify_luma(WorkingRgb& band) {
  // Pixels are encoded to display values in a local array, so the band itself is not changed. The
  // weights are the Rec. 601 luma weights and sum to 1: a display grey of 0.5 gives 127.5.
  std::vector<float> luma(std::size_t(band.width) * band.height);
  map_pixels(band, [&](float* p, std::size_t i) {
    float d[3];
    working_rgb::encode_display_pixel(p, d);
    luma[i] = (0.299f * d[0] + 0.587f * d[1] + 0.114f * d[2]) * 255.0f;
  });
  return luma;
}

}  // namespace

// Adds to the counts already in body, so successive bands can build one histogram for the whole
// image. The counting loop is serial because all pixels share the bins.
void add_body_histogram(WorkingRgb& band, std::span<const float> body_mask, LumaHistogram& body) {
  const std::vector<float> luma = unify_luma(band);
  for (std::size_t i = 0; i < luma.size(); ++i)
    if (body_mask[i] > mask_utils::kSelectionThreshold) {
      // Negative luma is raised to 0 before the cast, since converting a negative float to an
      // unsigned type is undefined. 127.5 goes to bin 127, and anything above 255 to bin 255.
      ++body.bins[std::min<std::size_t>(std::size_t(std::max(luma[i], 0.0f)), 255)];
      ++body.count;
    }
}

// The level is passed in rather than measured here, so bands of one image can share one target.
// Luma is computed in a pass of its own, from the pixels before levelling.
void level_body_rows(WorkingRgb& band, std::span<const float> body_mask, const LevelTarget& level, bool face) {
  const std::vector<float> luma = unify_luma(band);
  map_pixels(band, [&](float* p, std::size_t i) {
    retouch_kernels::body_levelling(p, body_mask[i], luma[i], level.target_y, level.alpha, 1.4f, face, p);
  });
}

// Like the level, h_mean has to be the same for all bands of an image, or their hues would drift
// apart. Expects pixels that level_body_rows has already levelled.
void unify_hue_rows(WorkingRgb& band, std::span<const float> body_mask, const LevelTarget& level, float h_mean,
                    float u) {
  map_pixels(band, [&](float* p, std::size_t i) {
    retouch_kernels::hue_unify(p, body_mask[i], level.target_y, h_mean, u, p);
  });
}

// The blur size is fixed in pixels of the reduced map, so its reach grows with the photo: at a
// longest side of 4000 one map pixel covers five image pixels.
FloatMask blur_glow_map(const FloatMaskView& small) { return mask_utils::box_blur_3pass(small, 7); }

// Expects glow at the band's full resolution, one value per pixel. The gain grows with b and stops
// at 0.15: b = 0.5 gives 0.075, and b = 1 or more gives 0.15.
void glow_skin_rows(WorkingRgb& band, std::span<const float> glow, float b) {
  const float g = std::min(b * 0.15f, 0.15f);
  map_pixels(band, [&](float* p, std::size_t i) { retouch_kernels::highlight_lift(p, glow[i], g, p); });
}

// Returns (width, height) with the longest side cut to 800 and proportions kept: 6000 × 4000
// becomes 800 × 533. The floor of 1 matters for thin strips, where 8000 × 4 would otherwise round
// to a height of 0.
std::pair<std::uint32_t, std::uint32_t> glow_working_size(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t longest = std::max(w, h);
  if (longest <= kGlowSide) return {w, h};
  const float scale = float(kGlowSide) / float(longest);
  return {std::max<std::uint32_t>(std::uint32_t(std::lround(float(w) * scale)), 1),
          std::max<std::uint32_t>(std::uint32_t(std::lround(float(h) * scale)), 1)};
}

SkinToneSettings skin_tone_settings(const bridge::PortraitRetouchParams& p) {
  // Values are matched by position, so this order has to follow the field order of
  // SkinToneSettings.
  return {p.skinBrightnessDegree, p.skinWhiteningDegree, p.skinToneUnifyBodyDegree, p.skinTemperature,
          p.skinTint,             p.skinPresetIndex,     p.skinPresetDegree};
}

// Indices outside 1..8 mean no preset, and so does a degree at or below the neutral threshold.
bool preset_active(const SkinToneSettings& s) {
  return s.preset_index >= 1 && s.preset_index <= 8 && s.preset_degree > kNeutral;
}

Result<WorkingRgb> adjust_skin_working_rgb(const SkinStageInputs& inputs, const WorkingRgb& image,
                                           const SkinToneSettings& s) {
  // Steps write to this copy, so when one fails the caller's image is untouched and the partial
  // result is dropped.
  WorkingRgb out = image;
  if (s.brightness > 0.0f)
    if (auto st = brighten(inputs, out, s.brightness); !st) return st.error();
  if (s.whitening > 0.0f)
    if (auto st = whiten(inputs, out, s.whitening); !st) return st.error();
  if (s.unify_body > 0.0f)
    if (auto st = unify(inputs, out, s.unify_body); !st) return st.error();
  if (skin_white_balance(s)) {
    auto mask = inputs.warped_skin_mask(out.width, out.height);
    if (!mask) return mask.error();
    white_balance_pixels(out, mask->values, s.temperature, s.tint);
  }
  return out;
}

// True when neither step that needs the whole image, the glow blur and the body measurements, is
// switched on. adjust_skin_rows then covers all the steps adjust_skin_working_rgb would run.
bool skin_adjust_per_pixel(const SkinToneSettings& s) { return s.brightness <= 0.0f && s.unify_body <= 0.0f; }

// Applies no brightening or unification. Whitening comes first, as in the whole-image path, so a
// band gets its steps in the same order.
void adjust_skin_rows(WorkingRgb& band, std::span<const float> mask, const SkinToneSettings& s) {
  whiten_skin_rows(band, mask, s);
  white_balance_skin_rows(band, mask, s);
}

void whiten_skin_rows(WorkingRgb& band, std::span<const float> mask, const SkinToneSettings& s) {
  if (s.whitening > 0.0f) whiten_pixels(band, mask, s.whitening);
}

// Uses the same test as the whole-image path, so an active preset suppresses this step for bands
// too.
void white_balance_skin_rows(WorkingRgb& band, std::span<const float> mask, const SkinToneSettings& s) {
  if (skin_white_balance(s)) white_balance_pixels(band, mask, s.temperature, s.tint);
}

}  // namespace zv::skin_adjustment
