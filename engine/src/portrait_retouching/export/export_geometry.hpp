#pragma once

// The framing of an export, applied to the finished 8-bit image so every
// retouch stage still sees the whole photo: flips, quarter turns, a free
// rotation inside the canvas, then the crop rectangle.

#include <cstdint>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::retouch_export {

inline constexpr const char* kServiceTarget = "zorvik_ai_native::portrait_retouching::orchestration::service";

struct ExportCrop {
  double left = 0, top = 0, right = 1, bottom = 1;  // fractions of the turned image
  double angle = 0;                                 // degrees, positive turns clockwise
  bool flip_h = false, flip_v = false;
  int32_t rotation90 = 0;  // clockwise quarter turns; only the two low bits count

  // Exact comparison: 4 quarter turns is not the identity here.
  bool is_identity() const;
};

// "裁剪参数无效: …" for a crop that cannot frame a picture: a non-finite
// edge or angle, or a rectangle with no width or height. Without it such a
// crop would be written as a one-pixel file and reported as a success.
Status check_export_crop(const ExportCrop& crop);

// In order: mirror left-right, mirror top-bottom, (rotation90 & 3) clockwise
// quarter turns, the free rotation, the crop. The crop's x and y are
// round(left × W) and round(top × H) (halves away from zero) limited to the
// last column and row; its size is max(round((right − left) × W), 1) by the
// same for the height, cut at the image's edge. Never fails; logs
// "[perf] 导出-裁剪: N ms", also for the identity.
Rgb8Image apply_export_geometry(Rgb8Image image, const ExportCrop& crop);

// Same size as the input, black where no source pixel lands. Bilinear: a
// pixel is filled only when its source point lies in [0, W − 1) × [0, H − 1).
Rgb8Image rotate_rgb8_free(const Rgb8Image& image, double degrees);

Rgb8Image flip_horizontal(const Rgb8Image& image);
Rgb8Image flip_vertical(const Rgb8Image& image);
// Source (x, y) goes to (H − 1 − y, x); width and height swap.
Rgb8Image rotate90_clockwise(const Rgb8Image& image);

}  // namespace zv::retouch_export
