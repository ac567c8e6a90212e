#include "live_portrait/math/crop_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/saturating_cast.hpp"

namespace zv::live_portrait {

namespace {

struct CropKeyIndices {
  std::array<std::size_t, 4> eye1, eye2;
  std::array<std::size_t, 2> mouth;
};

constexpr CropKeyIndices kKeys106 = {{33, 35, 39, 40}, {87, 89, 93, 94}, {52, 61}};
constexpr CropKeyIndices kKeys203 = {{0, 6, 12, 18}, {24, 30, 36, 42}, {48, 66}};

template <std::size_t N>
Point2f mean_of_key_points(std::span<const Point2f> points, const std::array<std::size_t, N>& idx) {
  float x = 0, y = 0;
  for (std::size_t i : idx) {
    x += points[i].x;
    y += points[i].y;
  }
  return {x / float(N), y / float(N)};
}

// floor/ceil result in photo pixels to an unsigned coordinate: negatives and
// NaN to 0, beyond u32 saturated.
uint32_t roi_coordinate(float v) { return saturate_u32(v); }

// Steps shared by both axes: the clipped start and length, then the rule
// that a side is at least 32 pixels or the whole photo side.
void fit_roi_axis(float lo, float hi, uint32_t size, uint32_t& start, uint32_t& length) {
  const uint32_t s = roi_coordinate(lo);
  const uint32_t e = std::min(roi_coordinate(hi), size);
  uint32_t len = e > s ? e - s : 0;
  if (len <= 31) len = std::min(std::max(size > s ? size - s : 0u, 1u), 32u);
  uint32_t p = std::min(s, size - 1);
  len = std::min(size - p, len);
  if (len <= 31) {
    const uint32_t t = std::min(size, 32u);
    if (uint64_t(p) + t > size) p = size - t;
    len = std::max(std::min(size - p, t), 1u);
  }
  start = p;
  length = len;
}

}  // namespace

float clamp_crop_factor(float v) {
  if (!std::isfinite(v)) return kDefaultCropFactor;
  return std::clamp(v, kMinCropFactor, kMaxCropFactor);
}

float crop_factor_with_percent(float v) {
  if (!std::isfinite(v)) return kDefaultCropFactor;
  if (v > 10.0f) v = 1.5f + 1.3f * std::min(1.0f, v / 100.0f);
  return std::clamp(v, kMinCropFactor, kMaxCropFactor);
}

Result<LpCropRect> crop_rect_from_landmarks(std::span<const Point2f> points, float crop_factor,
                                            float vertical_ratio) {
  const bool layout203 = points.size() == 203;
  if (!layout203 && points.size() < 106)
    return make_error("人脸裁剪：关键点数量 " + std::to_string(points.size()) + " 不是 106 或 203", "internal");
  const CropKeyIndices& keys = layout203 ? kKeys203 : kKeys106;
  const Point2f e1 = mean_of_key_points(points, keys.eye1), e2 = mean_of_key_points(points, keys.eye2);
  const Point2f mouth = mean_of_key_points(points, keys.mouth);
  const float dx = mouth.x - (e1.x + e2.x) / 2, dy = mouth.y - (e1.y + e2.y) / 2;
  const float len = std::sqrt(dx * dx + dy * dy);
  Point2f f{0.0f, 1.0f};
  if (len > 0.001f) f = {dx / len, dy / len};
  const Point2f g{f.y, -f.x};
  float roll = std::acos(std::clamp(f.y, -1.0f, 1.0f));
  if (f.x > 0) roll = -roll;

  float mx = 0, my = 0;
  for (const Point2f& p : points) {
    mx += p.x;
    my += p.y;
  }
  mx /= float(points.size());
  my /= float(points.size());
  constexpr float inf = std::numeric_limits<float>::infinity();
  float amin = inf, amax = -inf, bmin = inf, bmax = -inf;
  for (const Point2f& p : points) {
    const float a = (p.x - mx) * f.x + (p.y - my) * f.y;
    const float b = (p.x - mx) * g.x + (p.y - my) * g.y;
    // Comparisons with NaN are false, so a NaN never replaces a bound.
    if (a < amin) amin = a;
    if (a > amax) amax = a;
    if (b < bmin) bmin = b;
    if (b > bmax) bmax = b;
  }
  const float ca = (amin + amax) / 2, cb = (bmin + bmax) / 2;
  const float side = std::max(amax - amin, bmax - bmin) * crop_factor;
  const float shift = vertical_ratio * side;
  LpCropRect rect;
  rect.cx = mx + ca * f.x + cb * g.x + shift * f.x;
  rect.cy = my + ca * f.y + cb * g.y + shift * f.y;
  rect.width = rect.height = side;
  rect.roll = roll;
  return rect;
}

Mat3 crop_matrix(float cx, float cy, float side, float roll, int n) {
  const float k = float(n) / side, c = std::cos(roll), s = std::sin(roll);
  const float half = float(n) / 2;
  return {k * c, k * s, half - k * (c * cx + s * cy), -k * s, k * c, half - k * (c * cy - s * cx), 0, 0, 1};
}

Mat3 invert_affine3(const Mat3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
  const double det = a * c00 + b * c01 + c * c02;
  if (!(std::fabs(det) >= 1e-12)) return kIdentity3;
  const double c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
  const double c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
  return {float(c00 / det), float(c10 / det), float(c20 / det), float(c01 / det), float(c11 / det),
          float(c21 / det), float(c02 / det), float(c12 / det), float(c22 / det)};
}

Result<LpAlignedCrop> crop_rotated_square(const Rgb8Image& image, Point2f centre, float side, float roll, int n) {
  if (n < 1 || !image.consistent())
    return make_error("人脸裁剪：输入尺寸无效 (n=" + std::to_string(n) + ")", "internal");
  LpAlignedCrop out;
  out.to_crop = crop_matrix(centre.x, centre.y, side, roll, n);
  const affine_transform::Affine forward = {out.to_crop[0], out.to_crop[1], out.to_crop[2],
                                            out.to_crop[3], out.to_crop[4], out.to_crop[5]};
  for (float v : forward)
    if (!std::isfinite(v)) return make_error("无法创建投影矩阵");
  auto warped = affine_transform::warp_affine_rgb8(image, forward, uint32_t(n), uint32_t(n), {0, 0, 0});
  if (!warped) return warped.error();
  out.image = std::move(warped).value();
  out.to_image = invert_affine3(out.to_crop);
  return out;
}

PasteRoi paste_roi_from_crop(const Mat3& to_image, float margin, uint32_t image_width, uint32_t image_height) {
  if (image_width == 0 || image_height == 0) return {0, 0, image_width, image_height};
  constexpr float corners[4][2] = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
  constexpr float inf = std::numeric_limits<float>::infinity();
  float xmin = inf, xmax = -inf, ymin = inf, ymax = -inf;
  for (const auto& c : corners) {
    const float x = to_image[0] * c[0] + to_image[1] * c[1] + to_image[2];
    const float y = to_image[3] * c[0] + to_image[4] * c[1] + to_image[5];
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  PasteRoi roi;
  fit_roi_axis(std::floor(xmin - margin), std::ceil(xmax + margin), image_width, roi.x, roi.w);
  fit_roi_axis(std::floor(ymin - margin), std::ceil(ymax + margin), image_height, roi.y, roi.h);
  return roi;
}

}  // namespace zv::live_portrait
