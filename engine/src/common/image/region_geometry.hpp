#pragma once

#include <cstdint>

#include "common/image/decoded_image.hpp"
#include "common/image/exif_orientation.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// Whole-pixel rectangle.
struct PixelRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct FloatRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Stored point (X, Y) of the upright point (x, y) on a stored grid W x H
// (continuous coordinates, single precision).
void upright_to_stored(ExifOrientation o, float W, float H, float x, float y, float& X, float& Y);
void stored_to_upright(ExifOrientation o, float W, float H, float X, float Y, float& x, float& y);

// Upright rectangle -> stored grid: corner bounding box, origin floored and
// not below 0, far edges clipped to W / H, sizes rounded and at least 1.
PixelRect map_rect_to_raw(ExifOrientation o, uint32_t W, uint32_t H, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height);

// Stored rectangle -> its upright bounding box (sizes at least 1).
FloatRect map_rect_to_logical(ExifOrientation o, uint32_t W, uint32_t H, uint32_t x, uint32_t y, uint32_t width,
                              uint32_t height);

// Whether the upright point, mapped to the stored grid, lies in rect (far
// edges exclusive).
bool point_in_raw_rect(ExifOrientation o, uint32_t W, uint32_t H, float point_x, float point_y,
                       const PixelRect& rect);
bool centre_in_raw_rect(ExifOrientation o, uint32_t W, uint32_t H, uint32_t upright_width,
                        uint32_t upright_height, const PixelRect& rect);

// Widened to whole MCU blocks: origin floored to the grid, far edges ceiled
// and clipped to the image, at least one block each way.
PixelRect align_rect_to_mcu(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t mcu_width,
                            uint32_t mcu_height, uint32_t image_width, uint32_t image_height);

// Largest centred rectangle of the target's aspect (0 counts as 1).
PixelRect centre_crop_rect(uint32_t width, uint32_t height, uint32_t target_width, uint32_t target_height);

// Resizes to the scaled size (Triangle), cuts at (crop − origin) and resizes
// the cut to exactly out_width x out_height when it came out smaller.
Rgb8Image scale_then_crop(const Rgb8Image& image, float origin_x, float origin_y, float scaled_width,
                          float scaled_height, uint32_t crop_x, uint32_t crop_y, uint32_t out_width,
                          uint32_t out_height);

// Names used by the crop operations.
inline PixelRect logical_rect_to_stored(ExifOrientation o, uint32_t W, uint32_t H, const PixelRect& r) {
  return map_rect_to_raw(o, W, H, r.x, r.y, r.width, r.height);
}
inline FloatRect stored_rect_to_logical(ExifOrientation o, uint32_t W, uint32_t H, const PixelRect& r) {
  return map_rect_to_logical(o, W, H, r.x, r.y, r.width, r.height);
}
inline PixelRect center_crop_rect(uint32_t W, uint32_t H, uint32_t aw, uint32_t ah) {
  return centre_crop_rect(W, H, aw, ah);
}

// Error values of the two crop operations (TurboJPEG text after the prefix).
inline Error roi_crop_error(const std::string& tj) { return make_error("JPEG 框选裁块失败: " + tj); }
inline Error roi_decompress_error(const std::string& tj) { return make_error("框选 ROI 解压失败: " + tj); }
inline Error centre_crop_error(const std::string& tj) { return make_error("JPEG 中心裁块失败: " + tj); }
inline Error cover_roi_decompress_error(const std::string& tj) { return make_error("列表封面 ROI 解压失败: " + tj); }

}  // namespace zv::image_utils
