/*
 * Measures the numbers that drive the unification of body skin with the face. Each face gives a
 * median luminance and a mean hue over its skin and nose, and the faces are merged by pixel count
 * into one reference. The body's luminance histogram then gives its median and the share of it
 * darker than the target, from which level_target sets the strength. Without a usable face the
 * body serves as its own reference. Luminances are on a 0..255 display scale and hues in degrees.
 */
#include "portrait_retouching/skin/skin_tone_unify.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/image/working_rgb_masked.hpp"
#include "portrait_retouching/masks/mask_reduce.hpp"

namespace zv::skin_adjustment {
namespace {

constexpr std::uint64_t kSkinClass = 1, kNoseClass = 10;
constexpr float kDegreeFloor = 0.00001f;

// Luminance of the display-encoded pixel, scaled by 255. The result is not clamped here; the
// histogram does that when it picks a bin.
float display_luma(const float* working) {
  float d[3];
  working_rgb::encode_display_pixel(working, d);
  return (0.299f * d[0] + 0.587f * d[1] + 0.114f * d[2]) * 255.0f;
}

}  // namespace

// A face without parsing, without a skin mask or without enough pixels for statistics is left out,
// and the others still count. With `reduced` the image and each mask are scaled down alike, so
// they keep matching sizes.
std::optional<FaceReference> measure_face_reference(const SkinStageInputs& inputs, const WorkingRgb& image,
                                                    bool reduced) {
  const WorkingRgb small = reduced ? working_rgb::downscale_to_1024(image) : WorkingRgb{};
  const WorkingRgb& measured = reduced ? small : image;
  std::vector<MaskedToneStats> stats;
  for (std::size_t i = 0; i < inputs.faces.size(); ++i) {
    const auto& parsing = inputs.faces[i].faceParsing;
    if (!parsing) continue;
    auto mask = models::expand_mask_to_image(*parsing, kSkinClass, image.width, image.height);
    if (!mask) continue;
    if (auto nose = models::expand_mask_to_image(*parsing, kNoseClass, image.width, image.height))
      for (std::size_t k = 0; k < mask->values.size(); ++k) mask->values[k] = std::max(mask->values[k], nose->values[k]);
    // The warp follows the union, so skin and nose move as one mask, and precedes the reduction,
    // as the mask is still at the image's size. The index is the face's position in inputs.faces,
    // whatever faces were skipped before it.
    FloatMask warped = inputs.warp_face_mask ? inputs.warp_face_mask(i, std::move(*mask)) : std::move(*mask);
    const FloatMask used = reduced ? mask_utils::downscale_mask_1024(warped) : std::move(warped);
    if (auto s = working_rgb::masked_tone_stats(measured, used)) stats.push_back(*s);
  }
  return combine_face_stats(stats);
}

namespace {
constexpr std::uint64_t kMeasured[] = {kSkinClass, kNoseClass};
}  // namespace

// The same measurement with pixels fetched for one face's rectangle at a time, so the full image
// need not be at hand.
std::optional<FaceReference> measure_face_reference_in_windows(
    std::span<const bridge::FaceDetection> faces, std::uint32_t width, std::uint32_t height,
    const std::function<Result<WorkingRgb>(const models::ImageRect&)>& window,
    const std::function<MaskWindow(std::size_t, MaskWindow)>& reshape) {
  std::vector<MaskedToneStats> stats;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const auto& parsing = faces[i].faceParsing;
    if (!parsing || !models::has_class(*parsing, kSkinClass)) continue;
    // Outside it both classes read 0: no pixel there is measured, unless
    // the fields bring one in, which the reshaped window then covers.
    const auto rect = models::class_extent(*parsing, kMeasured, width, height);
    if (!rect) continue;
    auto mask = models::expand_mask_in_rect(*parsing, kSkinClass, *rect);
    if (!mask) continue;
    if (auto nose = models::expand_mask_in_rect(*parsing, kNoseClass, *rect))
      for (std::size_t k = 0; k < mask->values.size(); ++k) mask->values[k] = std::max(mask->values[k], nose->values[k]);
    MaskWindow measured{*rect, std::move(*mask)};
    // Reshaping can move or enlarge the rectangle, so the pixels are requested afterwards, for the
    // rectangle it returns.
    if (reshape) measured = reshape(i, std::move(measured));
    auto pixels = window(measured.rect);
    // A window that cannot be fetched drops this face alone.
    if (!pixels) continue;
    if (auto s = working_rgb::masked_tone_stats(*pixels, measured.mask)) stats.push_back(*s);
  }
  return combine_face_stats(stats);
}

std::string face_reference_text(const std::optional<FaceReference>& face) {
  if (!face) return "[Skin] 身体肤色统一的脸部参考: 无";
  // In UTF-8 the longest usual line, with 255.000 and 359.9999, takes 79 bytes and the terminator.
  char text[96];
  std::snprintf(text, sizeof text, "[Skin] 身体肤色统一的脸部参考: 亮度中位 %.3f, 色相 %.4f", double(face->median),
                double(face->hue));
  return text;
}

std::optional<FaceReference> combine_face_stats(std::span<const MaskedToneStats> stats) {
  if (stats.empty()) return std::nullopt;
  if (stats.size() == 1) return FaceReference{stats[0].median_luma, stats[0].mean_hue_deg};
  double total = 0, median = 0, sin_sum = 0, cos_sum = 0;
  for (const MaskedToneStats& s : stats) {
    // Hues are averaged as unit vectors weighted by pixel count, since they wrap at 360: 350 and
    // 10 in equal parts give 0 rather than 180.
    const double n = double(s.pixel_count), rad = double(s.mean_hue_deg) * 0.017453292519943295;
    total += n;
    median += double(s.median_luma) * n;
    sin_sum += n * std::sin(rad);
    cos_sum += n * std::cos(rad);
  }
  // Keeps the division below away from a zero total when no face counted a pixel.
  if (total < 1.0) return FaceReference{stats[0].median_luma, stats[0].mean_hue_deg};
  double hue = std::atan2(sin_sum, cos_sum) * 57.29577951308232;
  // atan2 returns −180..180; −10 becomes 350.
  if (hue < 0) hue += 360.0;
  return FaceReference{float(median / total), float(hue)};
}

LumaHistogram masked_luma_histogram(const WorkingRgb& image, const FloatMaskView& mask) {
  LumaHistogram h;
  // The mask may be larger than the image, but a smaller one yields an empty histogram, which
  // callers see as count 0.
  if (mask.rows < image.height || mask.cols < image.width) return h;
  const auto box = mask_utils::mask_row_extents(mask);
  if (!box) return h;
  for (std::size_t y = box->top; y <= box->bottom && y < image.height; ++y)
    for (std::size_t x = box->left; x <= box->right && x < image.width; ++x) {
      if (!(mask.at(y, x) > mask_utils::kSelectionThreshold)) continue;
      const float l = display_luma(image.data.data() + (y * image.width + x) * 3);
      // Negative values are raised to 0 before the conversion to an unsigned index, and values
      // past the top go into bin 255. The fraction is dropped: 123.28 counts in bin 123.
      ++h.bins[std::min<std::size_t>(std::size_t(std::max(l, 0.0f)), 255)];
      ++h.count;
    }
  return h;
}

float histogram_median(const LumaHistogram& h) {
  std::uint64_t running = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    running += h.bins[b];
    // With ten pixels the first bin where the sum reaches 5 is returned, so an even split gives
    // the lower of the two middle bins. An empty histogram gives 0.
    if (running >= h.count / 2) return float(b);
  }
  return 0.0f;
}

LevelTarget level_target(const LumaHistogram& body, const std::optional<FaceReference>& face, float degree) {
  LevelTarget t;
  t.body_median = histogram_median(body);
  t.target_y = face ? face->median : t.body_median;
  // Counts whole bins strictly below the target: for 120.7 these are bins 0..119, and for a target
  // below 1 there are none.
  const std::size_t darker_bins = std::min<std::size_t>(std::size_t(std::max(std::floor(t.target_y), 0.0f)), 256);
  std::uint64_t darker = 0;
  for (std::size_t b = 0; b < darker_bins; ++b) darker += body.bins[b];
  const float frac = body.count ? float(darker) / float(body.count) : 0.0f;
  float alpha = std::min(std::max(0.4f + frac, 0.4f), 1.2f);
  // The factor for dark skin comes after the cap, so alpha can exceed 1.2: a wholly darker body
  // with median 79 gets 1.2 × 1.4 = 1.68 at full degree.
  if (t.body_median < 80.0f) alpha *= 1.4f;
  else if (t.body_median < 100.0f) alpha *= 1.2f;
  t.alpha = alpha * degree;
  return t;
}

// Returns nothing for a degree under the floor, NaN included, or when the mask selects no body
// pixel, even if a face was measured.
std::optional<SkinUnifyParams> adjust_skin_tone_cpu(const SkinStageInputs& inputs, const WorkingRgb& image,
                                                    const FloatMaskView& unify_mask, float degree) {
  // Nothing measured can matter below this degree, so the faces are not measured either.
  if (!(degree >= kDegreeFloor)) return std::nullopt;
  const std::optional<FaceReference> face = measure_face_reference(inputs, image, true);
  const WorkingRgb small = working_rgb::downscale_to_1024(image);
  const FloatMask small_mask = mask_utils::downscale_mask_1024(unify_mask);
  const LumaHistogram body = masked_luma_histogram(small, small_mask);
  if (body.count == 0) return std::nullopt;
  const LevelTarget level = level_target(body, face, degree);
  SkinUnifyParams p;
  p.target_y = level.target_y;
  p.alpha = level.alpha;
  p.gamma = 1.4f;
  p.h_mean = face ? face->hue
                  : working_rgb::masked_mean_hue(small, small_mask, level.body_median, small.width, small.height);
  // Carries the target as well, which is the face's median when there is a face.
  p.median_y = p.target_y;
  p.unify_degree = degree;
  p.use_face_ref = face.has_value();
  return p;
}

}  // namespace zv::skin_adjustment
