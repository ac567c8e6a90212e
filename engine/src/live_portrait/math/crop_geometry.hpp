#pragma once

// The geometry of a face's aligned crop: the rotated square around its
// landmarks, the upright n × n cut of that square with the matrices between
// photo and crop, and the photo region a 512 crop covers. Photo pixels,
// integer coordinates taken as they are (no half-pixel offset).
//
// Usual order: crop_rect_from_landmarks, crop_rotated_square(rect centre,
// width, roll, 512), paste_roi_from_crop(crop.to_image, margin, W, H).

#include <array>
#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "utils/affine_transform.hpp"

namespace zv::live_portrait {

using Point2f = affine_transform::Point2f;
// 3 × 3 row-major, last row (0, 0, 1).
using Mat3 = std::array<float, 9>;

inline constexpr Mat3 kIdentity3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr float kDefaultCropFactor = 2.3f;
inline constexpr float kMinCropFactor = 1.5f;
inline constexpr float kMaxCropFactor = 2.8f;
// Every caller moves the square's centre up by an eighth of its side.
inline constexpr float kCropVerticalRatio = -0.125f;
inline constexpr int kCropSide = 512;

// Centre, side (height == width) and roll in radians of a face's square.
struct LpCropRect {
  float cx = 0, cy = 0, width = 0, height = 0, roll = 0;
};

struct LpAlignedCrop {
  Rgb8Image image;             // n × n
  Mat3 to_crop = kIdentity3;   // photo -> crop
  Mat3 to_image = kIdentity3;  // crop -> photo; identity when to_crop is singular
};

struct PasteRoi {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PasteRoi&, const PasteRoi&) = default;
};

// Not finite -> 2.3, otherwise clamped to 1.5..2.8.
float clamp_crop_factor(float v);
// As clamp_crop_factor, but a value above 10 is a percentage:
// 1.5 + 1.3 × min(1, v / 100).
float crop_factor_with_percent(float v);

// The rotated square of a face from its 106 or 203 landmarks (exactly 203
// selects the 203-point layout). The roll is 0 for an upright face and
// negative when the mouth lies right of the eyes' perpendicular. Error
// (internal) when a 106-point layout gets fewer than 106 points.
Result<LpCropRect> crop_rect_from_landmarks(std::span<const Point2f> points, float crop_factor,
                                            float vertical_ratio);

// to_crop of the square: centre to (n/2, n/2), the face's downward axis to +y.
Mat3 crop_matrix(float cx, float cy, float side, float roll, int n);
// Inverse of a matrix with last row (0, 0, 1) by cofactors; the identity
// when |det| < 1e-12.
Mat3 invert_affine3(const Mat3& m);

// The square cut into an n × n crop (bilinear, black outside the photo).
// Errors: internal for n < 1 or an inconsistent image, and the warp's
// "无法创建投影矩阵" (side 0 or not finite).
Result<LpAlignedCrop> crop_rotated_square(const Rgb8Image& image, Point2f centre, float side, float roll, int n);

// The axis-aligned photo region under a 512 crop plus margin, inside the
// photo, each side at least 32 or the whole photo side when smaller;
// (0, 0, W, H) for a photo with a zero side.
PasteRoi paste_roi_from_crop(const Mat3& to_image, float margin, uint32_t image_width, uint32_t image_height);

}  // namespace zv::live_portrait
