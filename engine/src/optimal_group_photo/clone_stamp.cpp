/*
 * Paints brush strokes into an RGB image in place. Each clone or restore stroke becomes a list of
 * points, then a coverage mask, and paint_under_mask blends a colour into every covered pixel: a
 * shifted pixel of a snapshot for clones, the same pixel of the original for restores.
 * apply_clone_stamp_ops runs the strokes in list order on one shared image and keeps the blurs for
 * a single pass at the end. Strokes drawn on a preview must first be mapped to image pixels, which
 * apply_strokes_scaled does before it paints.
 */
#include "optimal_group_photo/clone_stamp.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/error_catalogue.hpp"

namespace zv::optimal_group_photo::clone_stamp {

namespace {

// Rounds before the cast, which alone would cut 254.6 down to 254, and clamps so that the cast
// cannot overflow.
uint8_t stroke_byte(float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Linear mix per channel: 100 under a stroke colour of 200 at a = 0.25 becomes 75 + 50 = 125.
void blend_pixel(uint8_t* px, const std::array<uint8_t, 3>& s, float a) {
  for (int c = 0; c < 3; ++c) px[c] = stroke_byte(float(px[c]) * (1.0f - a) + float(s[size_t(c)]) * a);
}

// Blends `colour_at` into every covered pixel with coverage × opacity.
template <typename ColourAt>
void paint_under_mask(Rgb8Image& image, const StrokeMask& m, float opacity, ColourAt colour_at) {
  const float op = std::clamp(opacity, 0.0f, 1.0f);
  for (uint32_t y = m.y0; y < m.y0 + m.height; ++y) {
    for (uint32_t x = m.x0; x < m.x0 + m.width; ++x) {
      const float cov = m.at(x, y);
      // Written as a negated test so that a NaN coverage is skipped as well as zero.
      if (!(cov > 0.0f)) continue;
      const float a = std::clamp(cov * op, 0.0f, 1.0f);
      if (!(a > 0.0f)) continue;
      // The colour is looked up only here, so uncovered pixels cost no sampling.
      blend_pixel(&image.data[(size_t(y) * image.width + x) * 3], colour_at(x, y), a);
    }
  }
}

// The span points into the stroke's own vector, so the stroke must outlive it. A stroke without
// regions gives an empty span.
std::span<const OgpStrokeProtectionRegion> protection_of(const OgpCloneStampStroke& stroke) {
  if (!stroke.protectionRegions) return {};
  return *stroke.protectionRegions;
}

// Must name the same kinds that apply_clone_stamp_ops sends to the erase functions; a kind left
// out here would get no original and be skipped there.
bool is_restore(int32_t kind) { return kind == kRestoreKind || kind == kRestoreAlikeKind || kind == kRestoreDabsKind; }

}  // namespace

std::array<uint8_t, 3> sample_bilinear(const Rgb8Image& image, float x, float y) {
  if (image.width == 0 || image.height == 0) return {0, 0, 0};
  // NaN is replaced before the clamp because the cast to uint32_t below is undefined for it.
  const float xc = std::clamp(std::isnan(x) ? 0.0f : x, 0.0f, float(image.width - 1));
  const float yc = std::clamp(std::isnan(y) ? 0.0f : y, 0.0f, float(image.height - 1));
  const uint32_t x0 = uint32_t(std::floor(xc));
  const uint32_t y0 = uint32_t(std::floor(yc));
  // On the last column x1 equals x0, so the read stays inside the row and both samples are the
  // same pixel.
  const uint32_t x1 = std::min(x0 + 1, image.width - 1);
  const uint32_t y1 = std::min(y0 + 1, image.height - 1);
  const float fx = xc - float(x0);
  const float fy = yc - float(y0);
  auto p = [&](uint32_t px, uint32_t py, int c) {
    return float(image.data[(size_t(py) * image.width + px) * 3 + size_t(c)]);
  };
  std::array<uint8_t, 3> out{};
  // Mixes along x on both rows, then along y. At x = 2.25 between 100 and 200 on a row, that row
  // gives 75 + 50 = 125.
  for (int c = 0; c < 3; ++c) {
    const float top = (1.0f - fx) * p(x0, y0, c) + fx * p(x1, y0, c);
    const float bottom = (1.0f - fx) * p(x0, y1, c) + fx * p(x1, y1, c);
    out[size_t(c)] = stroke_byte(top * (1.0f - fy) + bottom * fy);
  }
  return out;
}

// `source` must be a different image from `image`: pixels are written while others are still being
// read, so sharing one would copy freshly painted pixels again.
void clone_stroke(const Rgb8Image& source, Rgb8Image& image, const OgpCloneStampStroke& stroke) {
  const float r = std::max(stroke.brushRadius, 1.0f);
  const std::vector<StrokePoint> path = resample_path(points_from_flat(stroke.points), r);
  if (path.empty()) return;
  const std::optional<StrokeMask> m = stroke_mask(image.width, image.height, path, r, stroke.hardness);
  if (!m) return;
  // One offset, fixed by the first point, serves the whole stroke. With source (25, 25) and first
  // point (10, 10) it is (15, 15), so pixel (11, 10) reads (26, 25).
  const float dx = stroke.sourceX - path[0].x;
  const float dy = stroke.sourceY - path[0].y;
  paint_under_mask(image, *m, stroke.opacity,
                   [&](uint32_t x, uint32_t y) { return sample_bilinear(source, float(x) + dx, float(y) + dy); });
}

// Takes the points as dabs without resampling, so the caller decides the spacing. It reads the
// original at the painted pixel's own coordinates, which lines up only when both images have the
// same size.
void restore_under_mask(const Rgb8Image& original, Rgb8Image& image, std::span<const StrokePoint> points, float radius,
                        float hardness, float opacity, std::span<const OgpStrokeProtectionRegion> protect) {
  if (points.empty()) return;
  std::optional<StrokeMask> m = stroke_mask(image.width, image.height, points, radius, hardness);
  if (!m) return;
  // Has to come before the painting, since the mask is the only thing that keeps a region
  // untouched.
  cut_protection_regions(*m, protect);
  paint_under_mask(image, *m, opacity,
                   [&](uint32_t x, uint32_t y) { return sample_bilinear(original, float(x), float(y)); });
}

// Resamples the path first, so widely spaced points still give a continuous line.
void erase_stroke(const Rgb8Image& original, Rgb8Image& image, const OgpCloneStampStroke& stroke) {
  const float r = std::max(stroke.brushRadius, 1.0f);
  restore_under_mask(original, image, resample_path(points_from_flat(stroke.points), r), r, stroke.hardness,
                     std::clamp(stroke.opacity, 0.0f, 1.0f), protection_of(stroke));
}

// Skips the resampling of erase_stroke: points 40 px apart under a radius of 4 stay separate
// discs.
void erase_at_points(const Rgb8Image& original, Rgb8Image& image, const OgpCloneStampStroke& stroke) {
  const float r = std::max(stroke.brushRadius, 1.0f);
  restore_under_mask(original, image, points_from_flat(stroke.points), r, stroke.hardness,
                     std::clamp(stroke.opacity, 0.0f, 1.0f), protection_of(stroke));
}

void apply_clone_stamp_ops(Rgb8Image& image, const Rgb8Image* original,
                           std::span<const OgpCloneStampStroke> strokes, float blur_scale) {
  // Clones read the photo as it was before this list, never an earlier stroke.
  const Rgb8Image snapshot = image;
  // Holds pointers into `strokes`, which stays unchanged for the whole call.
  std::vector<const OgpCloneStampStroke*> blurs;
  for (const OgpCloneStampStroke& s : strokes) {
    if (s.kind == kBlurKind) {
      blurs.push_back(&s);
    } else if (s.kind == kRestoreKind || s.kind == kRestoreAlikeKind) {
      if (original) erase_stroke(*original, image, s);
    } else if (s.kind == kRestoreDabsKind) {
      if (original) erase_at_points(*original, image, s);
    } else {
      clone_stroke(snapshot, image, s);
    }
  }
  if (!blurs.empty()) blur_strokes(image, blurs, blur_scale);
}

void map_stroke_regions(OgpCloneStampStroke& stroke, float sx, float sy, float shift_x, float shift_y) {
  std::vector<float> mapped;
  mapped.reserve(stroke.points.size());
  // Stops before a trailing x without its y, so an odd last value is dropped.
  for (size_t i = 0; i + 1 < stroke.points.size(); i += 2) {
    mapped.push_back(stroke.points[i] * sx - shift_x);
    mapped.push_back(stroke.points[i + 1] * sy - shift_y);
  }
  stroke.points = std::move(mapped);
  // The clone source is a position like any point, so it takes the shift too. The brush radius is
  // left to the caller.
  stroke.sourceX = stroke.sourceX * sx - shift_x;
  stroke.sourceY = stroke.sourceY * sy - shift_y;
  if (!stroke.protectionRegions) return;
  for (OgpStrokeProtectionRegion& r : *stroke.protectionRegions) {
    r.x = r.x * sx - shift_x;
    r.y = r.y * sy - shift_y;
    // Sizes are scaled but not shifted, unlike the corner above.
    r.width *= sx;
    r.height *= sy;
  }
}

std::vector<OgpCloneStampStroke> scale_strokes_to_image(std::span<const OgpCloneStampStroke> strokes,
                                                        float preview_width, float preview_height,
                                                        uint32_t image_width, uint32_t image_height) {
  // Each axis falls back to 1 alone when its preview side is zero or negative.
  const float sx = preview_width > 0.0f ? float(image_width) / preview_width : 1.0f;
  const float sy = preview_height > 0.0f ? float(image_height) / preview_height : 1.0f;
  // A round brush has one radius, so it takes the mean: factors 4 and 2 turn radius 4 into 12.
  const float mean = (sx + sy) / 2.0f;
  std::vector<OgpCloneStampStroke> out;
  out.reserve(strokes.size());
  for (const OgpCloneStampStroke& s : strokes) {
    OgpCloneStampStroke t = s;
    map_stroke_regions(t, sx, sy);
    t.brushRadius = s.brushRadius * mean;
    out.push_back(std::move(t));
  }
  return out;
}

float preview_blur_scale(float preview_width, float preview_height, uint32_t image_width, uint32_t image_height) {
  // Unlike the stroke scaling, one unusable side makes the whole result 1, not a mean with the
  // other axis.
  if (!(preview_width > 0.0f) || !(preview_height > 0.0f)) return 1.0f;
  return (float(image_width) / preview_width + float(image_height) / preview_height) / 2.0f;
}

void apply_strokes_scaled(Rgb8Image& image, const Rgb8Image* original, std::span<const OgpCloneStampStroke> strokes,
                          float preview_width, float preview_height) {
  const std::vector<OgpCloneStampStroke> scaled =
      scale_strokes_to_image(strokes, preview_width, preview_height, image.width, image.height);
  apply_clone_stamp_ops(image, original, scaled,
                        preview_blur_scale(preview_width, preview_height, image.width, image.height));
}

bool needs_original(std::span<const OgpCloneStampStroke> strokes) {
  return std::any_of(strokes.begin(), strokes.end(), [](const OgpCloneStampStroke& s) { return is_restore(s.kind); });
}

Result<Rgb8Image> open_original_for_restore(const std::string& path, uint32_t width, uint32_t height) {
  Result<DecodedImage> decoded = image_utils::open_image(path);
  if (!decoded) return errors::image_error_with_context("open original for restore: " + path, decoded.message());
  Rgb8Image rgb = to_rgb8(*decoded);
  if (rgb.width == width && rgb.height == height) return rgb;
  // Comes after the decoding, so an unreadable file is an error even for an empty target, and
  // before the resize, which is never asked for a zero side.
  if (width == 0 || height == 0) return Rgb8Image{width, height, {}};
  return image_utils::resize(rgb, width, height, image_utils::ResizeFilter::Lanczos3);
}

}  // namespace zv::optimal_group_photo::clone_stamp
