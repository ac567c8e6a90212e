/*
 * Produces face masks by drawing a soft square once and warping it, or a given mask image, into a
 * paste region. The builders here end in warp_mask_to_roi, which turns warped grey into floats;
 * they differ in where the image and the matrix come from.
 */
#include "live_portrait/paste/fusion_masks.hpp"

#include <algorithm>
#include <cmath>

namespace zv::live_portrait {

namespace {

constexpr uint32_t kTemplateSide = 512;
constexpr float kTemplateInnerLo = 16, kTemplateInnerHi = 496, kTemplateRamp = 16;

uint8_t template_value(uint32_t x, uint32_t y) {
  const float fx = float(x), fy = float(y);
  // At most one of the two differences is positive, so dx is the distance outside the inner square
  // and 0 within it. At (5, 5) dx = dy = 11, d is about 15.56 and the value is floor(7.07) = 7.
  const float dx = std::max({kTemplateInnerLo - fx, 0.0f, fx - kTemplateInnerHi});
  const float dy = std::max({kTemplateInnerLo - fy, 0.0f, fy - kTemplateInnerHi});
  const float d = std::sqrt(dx * dx + dy * dy);
  // Past the ramp the formula below turns negative, which must not reach the conversion to
  // uint8_t.
  if (d >= kTemplateRamp) return 0;
  return uint8_t(std::floor(255.0f * (1.0f - d / kTemplateRamp)));
}

Rgb8Image build_mask_template() {
  Rgb8Image img{kTemplateSide, kTemplateSide, std::vector<uint8_t>(std::size_t(kTemplateSide) * kTemplateSide * 3)};
  for (uint32_t y = 0; y < kTemplateSide; ++y)
    for (uint32_t x = 0; x < kTemplateSide; ++x) {
      const uint8_t v = template_value(x, y);
      uint8_t* p = img.data.data() + (std::size_t(y) * kTemplateSide + x) * 3;
      p[0] = p[1] = p[2] = v;
    }
  return img;
}

}  // namespace

const Rgb8Image& mask_template_rgb() {
  // A function-local static is initialised once even when several threads arrive together.
  static const Rgb8Image image = build_mask_template();
  return image;
}

Result<FaceMask> warp_mask_to_roi(const Rgb8Image& mask_image, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  const WarpRows& matrix) {
  auto warped = warp_to_roi(mask_image, x, y, w, h, matrix);
  if (!warped) return warped.error();
  FaceMask mask{w, h, std::vector<float>(std::size_t(w) * h * 3)};
  const std::vector<uint8_t>& px = warped->data;
  for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
    // The bytes are promoted to int before adding, so the sum reaches 765 without wrapping. Pixels
    // the warp left black get mask 0.
    const float v = std::min(float(px[i * 3] + px[i * 3 + 1] + px[i * 3 + 2]) / 765.0f, 1.0f);
    mask.values[i * 3] = mask.values[i * 3 + 1] = mask.values[i * 3 + 2] = v;
  }
  return mask;
}

Result<FaceMask> warp_template_mask_to_roi(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const WarpRows& matrix) {
  return warp_mask_to_roi(mask_template_rgb(), x, y, w, h, matrix);
}

Result<FaceMask> paste_mask_of(const FacePaste& paste) {
  return warp_template_mask_to_roi(paste.x, paste.y, paste.w, paste.h, paste.rows);
}

Result<FaceMask> crop_aligned_face_borrowed_roll(std::span<const Point2f> points_a,
                                                 std::span<const Point2f> points_b, float crop_factor,
                                                 uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const float factor = crop_factor_with_percent(crop_factor);
  auto a = crop_rect_from_landmarks(points_a, factor, kCropVerticalRatio);
  if (!a) return a.error();
  auto b = crop_rect_from_landmarks(points_b, factor, kCropVerticalRatio);
  if (!b) return b.error();
  // Centre and width come from A; B lends its roll and nothing else, though a failure on B's
  // points still ends the call above.
  const Mat3 to_crop = crop_matrix(a->cx, a->cy, a->width, b->roll, kCropSide);
  return warp_template_mask_to_roi(x, y, w, h, warp_rows(to_crop));
}

}  // namespace zv::live_portrait
