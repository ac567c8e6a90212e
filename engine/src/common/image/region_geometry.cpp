/*
 * Maps points and rectangles between the upright picture and the grid a file stores, and works out
 * and applies crops. The two point mappings are inverses of each other, and the rectangle and
 * point tests are built on them, so the orientation rules live in just those two switches. In the
 * mappings W and H are the stored size, even when the upright picture has its sides swapped.
 * Rectangles are worked out in float or 64-bit and turned into whole pixels last.
 */
#include "common/image/region_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/resample.hpp"
#include "common/image/size_rules.hpp"

namespace zv::image_utils {

// Coordinates name pixel edges, not pixel centres, so mirroring is W - x and not W - 1 - x.
// Rotate90 with H = 4000 takes (100, 200) to (200, 3900).
void upright_to_stored(ExifOrientation o, float W, float H, float x, float y, float& X, float& Y) {
  switch (o) {
    case ExifOrientation::Identity: X = x; Y = y; break;
    case ExifOrientation::Rotate90: X = y; Y = H - x; break;
    case ExifOrientation::Rotate180: X = W - x; Y = H - y; break;
    case ExifOrientation::Rotate270: X = W - y; Y = x; break;
    case ExifOrientation::FlipHorizontal: X = W - x; Y = y; break;
    case ExifOrientation::FlipVertical: X = x; Y = H - y; break;
    case ExifOrientation::Rotate90Flip: X = y; Y = x; break;
    case ExifOrientation::Rotate270Flip: X = W - y; Y = H - x; break;
  }
}

// Undoes upright_to_stored case by case: Rotate90 takes (200, 3900) back to (100, 200). A change
// to one switch needs its counterpart in the other.
void stored_to_upright(ExifOrientation o, float W, float H, float X, float Y, float& x, float& y) {
  switch (o) {
    case ExifOrientation::Identity: x = X; y = Y; break;
    case ExifOrientation::Rotate90: x = H - Y; y = X; break;
    case ExifOrientation::Rotate180: x = W - X; y = H - Y; break;
    case ExifOrientation::Rotate270: x = Y; y = W - X; break;
    case ExifOrientation::FlipHorizontal: x = W - X; y = Y; break;
    case ExifOrientation::FlipVertical: x = X; y = H - Y; break;
    case ExifOrientation::Rotate90Flip: x = Y; y = X; break;
    case ExifOrientation::Rotate270Flip: x = H - Y; y = W - X; break;
  }
}

PixelRect map_rect_to_raw(ExifOrientation o, uint32_t W, uint32_t H, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height) {
  float ax, ay, bx, by;
  // Orientations only swap or mirror the axes, so two opposite corners are enough and min/max
  // sorts them again. Rotate90 on 6000x4000 takes 300x400 at (100, 200) to corners (200, 3900) and
  // (600, 3600), hence 400x300 at (200, 3600).
  upright_to_stored(o, float(W), float(H), float(x), float(y), ax, ay);
  upright_to_stored(o, float(W), float(H), float(x) + float(width), float(y) + float(height), bx, by);
  float x0 = std::min(ax, bx), x1 = std::max(ax, bx);
  float y0 = std::min(ay, by), y1 = std::max(ay, by);
  // Clamped before the sizes are taken, so the part outside is not counted. Rotate180 with W = 100
  // maps x 95 to 115 onto -15 to 5, which leaves 0 to 5.
  x0 = std::max(x0, 0.0f);
  y0 = std::max(y0, 0.0f);
  PixelRect r;
  r.x = round_u32(std::floor(x0));
  r.y = round_u32(std::floor(y0));
  r.width = round_u32(std::max(1.0f, std::min(float(W), x1) - x0));
  r.height = round_u32(std::max(1.0f, std::min(float(H), y1) - y0));
  return r;
}

FloatRect map_rect_to_logical(ExifOrientation o, uint32_t W, uint32_t H, uint32_t x, uint32_t y, uint32_t width,
                              uint32_t height) {
  const float xs[2] = {float(x), float(x) + float(width)};
  const float ys[2] = {float(y), float(y) + float(height)};
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool first = true;
  for (float cx : xs)
    for (float cy : ys) {
      float ux = 0.0f, uy = 0.0f;
      stored_to_upright(o, float(W), float(H), cx, cy, ux, uy);
      // The first corner seeds the bounds; starting from the zeros would pull every box to the
      // origin.
      if (first) {
        min_x = max_x = ux;
        min_y = max_y = uy;
        first = false;
      }
      min_x = std::min(min_x, ux);
      max_x = std::max(max_x, ux);
      min_y = std::min(min_y, uy);
      max_y = std::max(max_y, uy);
    }
  return FloatRect{min_x, min_y, std::max(1.0f, max_x - min_x), std::max(1.0f, max_y - min_y)};
}

bool point_in_raw_rect(ExifOrientation o, uint32_t W, uint32_t H, float point_x, float point_y,
                       const PixelRect& rect) {
  float X = 0.0f, Y = 0.0f;
  upright_to_stored(o, float(W), float(H), point_x, point_y, X, Y);
  return float(rect.x) <= X && X < float(rect.x) + float(rect.width) && float(rect.y) <= Y &&
         Y < float(rect.y) + float(rect.height);
}

bool centre_in_raw_rect(ExifOrientation o, uint32_t W, uint32_t H, uint32_t upright_width,
                        uint32_t upright_height, const PixelRect& rect) {
  return point_in_raw_rect(o, W, H, float(upright_width) * 0.5f, float(upright_height) * 0.5f, rect);
}

PixelRect align_rect_to_mcu(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t mcu_width,
                            uint32_t mcu_height, uint32_t image_width, uint32_t image_height) {
  // A block size of 0 counts as 1, which leaves the rectangle unaligned. The 64-bit type keeps x +
  // width + mw from wrapping. With blocks of 16, x = 13 and width 20 end at 33 and become 0 to 48.
  const uint64_t mw = std::max(mcu_width, 1u), mh = std::max(mcu_height, 1u);
  const uint64_t ax = x - x % mw, ay = y - y % mh;
  const uint64_t right = std::min<uint64_t>((uint64_t(x) + width + mw - 1) / mw * mw, image_width);
  const uint64_t bottom = std::min<uint64_t>((uint64_t(y) + height + mh - 1) / mh * mh, image_height);
  // The comparison guards the unsigned subtraction when the rectangle starts past the image. At x
  // = 98 in a width of 100, 96 to 100 is raised to a full 16, so the result can reach beyond the
  // image.
  const uint64_t w = std::max<uint64_t>(right > ax ? right - ax : 0, mw);
  const uint64_t h = std::max<uint64_t>(bottom > ay ? bottom - ay : 0, mh);
  return PixelRect{uint32_t(ax), uint32_t(ay), uint32_t(w), uint32_t(h)};
}

PixelRect centre_crop_rect(uint32_t width, uint32_t height, uint32_t target_width, uint32_t target_height) {
  const float r = float(std::max(target_width, 1u)) / float(std::max(target_height, 1u));
  // A picture wider than the target keeps its height and loses width: 4000x3000 to 1:1 gives 3000
  // wide at x = 500.
  if (height > 0 && float(width) / float(height) > r) {
    const uint32_t cw = std::clamp<uint32_t>(round_u32(r * float(height)), 1, std::max(width, 1u));
    return PixelRect{(width - cw) / 2, 0, cw, height};
  }
  // Otherwise the width stays: 6000x4000 to 16:9 gives 3375 rows from 312. The inner min stops the
  // subtraction from wrapping for a height of 0, where ch is 1.
  const uint32_t ch = std::clamp<uint32_t>(round_u32(float(width) / r), 1, std::max(height, 1u));
  return PixelRect{0, (height - std::min(ch, height)) / 2, width, ch};
}

Rgb8Image scale_then_crop(const Rgb8Image& image, float origin_x, float origin_y, float scaled_width,
                          float scaled_height, uint32_t crop_x, uint32_t crop_y, uint32_t out_width,
                          uint32_t out_height) {
  const uint32_t sw = std::max(round_u32(std::max(scaled_width, 1.0f)), 1u);
  const uint32_t sh = std::max(round_u32(std::max(scaled_height, 1.0f)), 1u);
  const Rgb8Image scaled =
      (image.width == sw && image.height == sh) ? image : resize(image, sw, sh, ResizeFilter::Triangle);
  // A crop that starts before the origin is moved to 0 rather than going negative.
  uint32_t ox = round_u32(std::max(0.0f, std::round(float(crop_x) - origin_x)));
  uint32_t oy = round_u32(std::max(0.0f, std::round(float(crop_y) - origin_y)));
  // An origin at or past the far edge would leave nothing: keep the last
  // row and column so the result is still built from the picture.
  ox = std::min(ox, sw - 1);
  oy = std::min(oy, sh - 1);
  const uint32_t ow = std::max(out_width, 1u), oh = std::max(out_height, 1u);
  // Only what is left past the offset can be cut. Offset (120, 90) in 128x96 leaves 8x6, which the
  // last resize stretches to the requested size, whatever its aspect.
  const uint32_t cw = std::min(sw - ox, ow), ch = std::min(sh - oy, oh);
  Rgb8Image cut = crop(scaled, ox, oy, cw, ch);
  if (cw == ow && ch == oh) return cut;
  return resize(cut, ow, oh, ResizeFilter::Triangle);
}

}  // namespace zv::image_utils
