#include "live_portrait/math/crop_preview.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/jpeg_encode.hpp"
#include "common/image/resample.hpp"

namespace zv::live_portrait {

namespace {

constexpr uint32_t kPreviewSubsampling420 = 2;

}  // namespace

std::pair<uint32_t, uint32_t> preview_size(uint32_t width, uint32_t height) {
  const uint32_t longer = std::max(width, height);
  if (longer <= kPreviewLongEdge) return {width, height};
  const float s = float(kPreviewLongEdge) / float(longer);
  const auto side = [s](uint32_t v) { return std::max<uint32_t>(uint32_t(std::round(float(v) * s)), 1); };
  return {side(width), side(height)};
}

Result<std::vector<uint8_t>> encode_preview_jpeg(const Rgb8Image& image) {
  if (image.width == 0 || image.height == 0 || !image.consistent())
    return make_error("裁剪预览：图像为空或尺寸不符", "internal");
  const auto [w, h] = preview_size(image.width, image.height);
  if (w == image.width && h == image.height)
    return image_utils::encode_jpeg(image, kPreviewQuality, kPreviewSubsampling420);
  const Rgb8Image small = image_utils::resize(image, w, h, image_utils::ResizeFilter::Triangle);
  return image_utils::encode_jpeg(small, kPreviewQuality, kPreviewSubsampling420);
}

Result<std::vector<uint8_t>> crop_aligned_face(const Rgb8Image& image, std::span<const Point2f> points,
                                               float crop_factor) {
  if (!image.consistent()) return make_error("裁剪预览：图像尺寸不符", "internal");
  auto rect = crop_rect_from_landmarks(points, clamp_crop_factor(crop_factor), kCropVerticalRatio);
  if (!rect) return rect.error();
  const Mat3 to_crop = crop_matrix(rect->cx, rect->cy, rect->width, rect->roll, kCropSide);
  const PasteRoi roi = paste_roi_from_crop(invert_affine3(to_crop), 2.0f, image.width, image.height);
  const uint32_t x = std::min(roi.x, image.width), y = std::min(roi.y, image.height);
  const uint32_t w = std::min(image.width - x, roi.w), h = std::min(image.height - y, roi.h);
  return encode_preview_jpeg(crop(image, x, y, w, h));
}

}  // namespace zv::live_portrait
