/*
 * Picks a square around a face, cuts it out and resamples it to 1024 × 1024, checking the request
 * and the pixel data's length before copying. face_square works from the image size and the box
 * alone; the crop_face_square_1024 overloads hand its square to the matching crop function and
 * return it with the pixels. The same x, y and side then let map_face_to_roi_1024 move a face into
 * that tile.
 */
#include "common/image/crops/face_crop_1024.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/image/resample.hpp"
#include "common/saturating_cast.hpp"

namespace zv::image_utils {
namespace {

Error invalid_roi() { return make_error("ROI 裁剪参数无效", "roi_invalid"); }

// Side of the square actually copied, or 0 when the request is refused.
uint32_t effective_side(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint32_t side) {
  // The corner test comes first because x < width and y < height keep the unsigned subtractions
  // below from wrapping. For a 200 × 100 image, corner (190, 20) and side 100 give min(100, 10,
  // 80) = 10.
  if (side == 0 || x >= width || y >= height) return 0;
  return std::min({side, width - x, height - y});
}

int64_t round_to_i64(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  // As a float this literal is 2^63, one past the largest int64_t. Casting an out-of-range float
  // is undefined, so both ends are pinned before the cast.
  if (r >= 9.2233720e18f) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720e18f) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

}  // namespace

Result<DecodedImage> crop_square_to_1024(const DecodedImage& image, uint32_t x, uint32_t y, uint32_t side) {
  const uint32_t s = effective_side(image.width, image.height, x, y, side);
  if (s == 0 || image.bytes.size() < image.row_bytes() * image.height) return invalid_roi();
  // The region copy is a temporary released on return.
  return resize(crop(image, x, y, s, s), kRoiSide, kRoiSide, ResizeFilter::Triangle);
}

Result<Rgb8Image> crop_square_to_1024_rgb8(const Rgb8Image& image, uint32_t x, uint32_t y, uint32_t side) {
  const uint32_t s = effective_side(image.width, image.height, x, y, side);
  if (s == 0 || !image.consistent()) return invalid_roi();
  return resize(crop(image, x, y, s, s), kRoiSide, kRoiSide, ResizeFilter::Triangle);
}

Result<FaceSquare> face_square(uint32_t width, uint32_t height, const bridge::FaceBox& box) {
  // A NaN width counts as the height.
  const float m = std::isnan(box.width) ? box.height : std::max(box.width, box.height);
  // A 100 × 80 box gets margin 50 and half = max(100, 90), so side 200. A 10 × 10 box gets margin
  // 16 and side 42, raised to 48 below.
  const float margin = std::max(m / 2.0f, 16.0f);
  const float half = std::max(box.width / 2.0f + margin, box.height / 2.0f + margin);
  uint32_t side = std::max<uint32_t>(saturate_u32(std::ceil(2.0f * half)), 1);
  side = std::max<uint32_t>(side, 48);
  // Capping after the minimum of 48 lets a 30-pixel-wide image yield 30, and keeps width - side
  // and height - side from wrapping.
  side = std::min(side, width);
  side = std::min(side, height);
  if (side == 0) return invalid_roi();
  const float cx = box.x + box.width / 2.0f, cy = box.y + box.height / 2.0f;
  // The clamp moves the square without shrinking it: centre 2000 in a 2000-wide image with side
  // 200 would start at 1900 and is moved to 1800.
  const int64_t x0 = std::clamp<int64_t>(round_to_i64(cx - float(side) / 2.0f), 0, int64_t(width - side));
  const int64_t y0 = std::clamp<int64_t>(round_to_i64(cy - float(side) / 2.0f), 0, int64_t(height - side));
  return FaceSquare{uint32_t(x0), uint32_t(y0), side};
}

Result<RoiCrop1024> crop_face_square_1024(const DecodedImage& image, const bridge::FaceBox& box) {
  auto sq = face_square(image.width, image.height, box);
  if (!sq) return sq.error();
  auto square = crop_square_to_1024(image, sq->x, sq->y, sq->side);
  if (!square) return square.error();
  // Converting after the resize means only the 1024 × 1024 result is converted, not the whole
  // source.
  return RoiCrop1024{to_rgb8(*square), sq->x, sq->y, sq->side};
}

Result<RoiCrop1024> crop_face_square_1024(const Rgb8Image& image, const bridge::FaceBox& box) {
  auto sq = face_square(image.width, image.height, box);
  if (!sq) return sq.error();
  auto square = crop_square_to_1024_rgb8(image, sq->x, sq->y, sq->side);
  if (!square) return square.error();
  return RoiCrop1024{std::move(*square), sq->x, sq->y, sq->side};
}

Result<FaceTileSquare> face_tile_square(const Rgb8Image& image, const bridge::FaceBox& box) {
  auto sq = face_square(image.width, image.height, box);
  if (!sq) return sq.error();
  const uint32_t s = effective_side(image.width, image.height, sq->x, sq->y, sq->side);
  if (s == 0 || !image.consistent()) return invalid_roi();
  return FaceTileSquare{*sq, s};
}

bridge::FaceDetection map_face_to_roi_1024(const bridge::FaceDetection& face, uint32_t x, uint32_t y,
                                           uint32_t side) {
  // side must not be 0. With side 200, k is 5.12, so x = 500 in a crop starting at 450 becomes
  // 256.
  const float k = float(kRoiSide) / float(side);
  const float ox = float(x), oy = float(y);
  auto point = [&](const bridge::F32Pair& p) { return bridge::F32Pair{(p.first - ox) * k, (p.second - oy) * k}; };
  bridge::FaceDetection out;
  out.box = {(face.box.x - ox) * k, (face.box.y - oy) * k, face.box.width * k, face.box.height * k};
  out.score = face.score;
  if (face.landmarks) {
    const bridge::FaceLandmark& l = *face.landmarks;
    bridge::FaceLandmark m{point(l.leftEye), point(l.rightEye), point(l.nose), point(l.leftMouth),
                           point(l.rightMouth), std::nullopt};
    if (l.densePoints) {
      m.densePoints.emplace();
      m.densePoints->reserve(l.densePoints->size());
      for (const bridge::F32Pair& p : *l.densePoints) m.densePoints->push_back(point(p));
    }
    out.landmarks = std::move(m);
  }
  // Shifting and scaling both axes equally leaves angles unchanged, so they are copied as they
  // are.
  out.headPitchDeg = face.headPitchDeg;
  out.headYawDeg = face.headYawDeg;
  out.headRollDeg = face.headRollDeg;
  return out;
}

DecodedImage rgb8_to_rgba32f(const Rgb8Image& image) {
  DecodedImage out;
  out.width = image.width;
  out.height = image.height;
  out.layout = PixelLayout::RgbaF32;
  const std::size_t pixels = std::size_t(image.width) * image.height;
  out.bytes.resize(pixels * 16);
  // Pixels missing from short data come out as opaque black instead of being read past the end.
  const std::size_t available = std::min(pixels, image.data.size() / 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    float px[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (i < available)
      for (int c = 0; c < 3; ++c) px[c] = float(image.data[i * 3 + c]) / 255.0f;
    std::memcpy(out.bytes.data() + i * 16, px, 16);
  }
  return out;
}

}  // namespace zv::image_utils
