/*
 * Does the pixel and index work around a model run. sr_tile_starts lays overlapping tiles along a
 * side, and pad_rgb_replicate_edge fills up pieces that are too small. sr_tensor_to_rgb turns the
 * model's float planes into bytes, which accumulate_tile_weighted adds into a TileAccumulator;
 * once the overlapping pieces are all in, finalize_acc_to_rgb divides the sums by the weights. The
 * accumulator has no lock, so pieces must be added one after another.
 */
#include "super_resolution/sr_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/parallel/parallel_rows.hpp"

namespace zv::super_resolution {

namespace {

uint32_t sr_add_saturating(uint32_t a, uint32_t b) {
  const uint64_t s = uint64_t(a) + b;
  return s > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(s);
}

}  // namespace

// For length 1000, tile 256 and overlap 32 the step is 224: 0, 224, 448, 672, then 896 would end
// at 1152, so it is pulled back to 1000 - 256 = 744. The last overlap can therefore be wider than
// asked, here 184 pixels.
std::vector<uint32_t> sr_tile_starts(uint32_t length, uint32_t tile, uint32_t overlap) {
  if (length == 0) return {};
  if (length <= tile) return {0};
  // At least 1: with overlap ≥ tile the unsigned difference would be zero or wrap.
  const uint32_t step = overlap >= tile ? 1 : tile - overlap;
  std::vector<uint32_t> starts{0};
  uint32_t previous = 0;
  for (;;) {
    uint32_t next = sr_add_saturating(previous, step);
    if (sr_add_saturating(next, tile) >= length) next = length - tile;
    if (next <= previous) break;
    starts.push_back(next);
    if (sr_add_saturating(next, tile) >= length) break;
    previous = next;
  }
  return starts;
}

Rgb8Image pad_rgb_replicate_edge(const Rgb8Image& image, uint32_t right, uint32_t bottom) {
  if (right == 0 && bottom == 0) return image;
  const uint32_t w = image.width + right;
  const uint32_t h = image.height + bottom;
  Rgb8Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  const size_t src_row = size_t(image.width) * 3;
  const size_t dst_row = size_t(w) * 3;
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t* dst = out.data.data() + y * dst_row;
    if (src_row) std::memcpy(dst, image.data.data() + y * src_row, src_row);
    const uint8_t* last = dst + (src_row ? src_row - 3 : 0);
    for (uint32_t x = image.width; x < w; ++x) std::memcpy(dst + size_t(x) * 3, last, 3);
  }
  if (image.height > 0) {
    // Taken from the output, where the row is already widened, so the bottom-right corner is
    // filled too.
    const uint8_t* last_row = out.data.data() + size_t(image.height - 1) * dst_row;
    for (uint32_t y = image.height; y < h; ++y) std::memcpy(out.data.data() + y * dst_row, last_row, dst_row);
  }
  return out;
}

TileAccumulator::TileAccumulator(uint32_t w, uint32_t h) : width(w), height(h) {
  // Four floats, 16 bytes, per output pixel: 1024 × 1024 takes 16 MiB.
  const size_t n = size_t(w) * h;
  r.assign(n, 0.f);
  g.assign(n, 0.f);
  b.assign(n, 0.f);
  weight.assign(n, 0.f);
}

void accumulate_tile_weighted(TileAccumulator& acc, const Rgb8Image& tile, uint32_t out_x, uint32_t out_y,
                              uint32_t feather, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t full_w,
                              uint32_t full_h) {
  const float rr = float(std::max<uint32_t>(feather, 1));
  const uint32_t ow = tile.width;
  const uint32_t oh = tile.height;
  const bool ramp_left = x > 0;
  const bool ramp_right = uint64_t(x) + w < full_w;
  const bool ramp_top = y > 0;
  const bool ramp_bottom = uint64_t(y) + h < full_h;
  // Only the rows and columns that land inside the accumulator.
  const uint32_t rows = out_y >= acc.height ? 0 : std::min(oh, acc.height - out_y);
  const uint32_t cols = out_x >= acc.width ? 0 : std::min(ow, acc.width - out_x);
  for (uint32_t i = 0; i < rows; ++i) {
    // Counting from 1 keeps the outermost row above zero: with a feather of 4 the rows weigh 1/4,
    // 2/4, 3/4, then 1.
    const float top = ramp_top ? std::min(float(i + 1), rr) / rr : 1.f;
    const float bottom = ramp_bottom ? std::min(float(oh - i), rr) / rr : 1.f;
    const size_t base = size_t(out_y + i) * acc.width + out_x;
    const uint8_t* src = tile.data.data() + size_t(i) * ow * 3;
    for (uint32_t j = 0; j < cols; ++j) {
      const float left = ramp_left ? std::min(float(j + 1), rr) / rr : 1.f;
      const float right = ramp_right ? std::min(float(ow - j), rr) / rr : 1.f;
      // The floor matches the divisor's floor in finalize_acc_to_rgb; a smaller weight would be
      // divided by more than itself there and darken the pixel.
      const float wt = std::max(left * right * top * bottom, 0.000001f);
      const size_t k = base + j;
      acc.r[k] += float(src[j * 3]) * wt;
      acc.g[k] += float(src[j * 3 + 1]) * wt;
      acc.b[k] += float(src[j * 3 + 2]) * wt;
      acc.weight[k] += wt;
    }
  }
}

// Where a byte 0 of weight 1 meets a 200 of weight 1/4, the sums are 50 and 1.25, giving 40. A
// pixel no tile reached has zero sums and comes out black; the weight floor avoids 0/0.
Rgb8Image finalize_acc_to_rgb(const TileAccumulator& acc) {
  Rgb8Image out{acc.width, acc.height, std::vector<uint8_t>(size_t(acc.width) * acc.height * 3)};
  const auto to_byte = [](float v) { return uint8_t(std::clamp(std::round(v), 0.f, 255.f)); };
  parallel_rows(acc.height, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
      for (size_t x = 0; x < acc.width; ++x) {
        const size_t k = y * acc.width + x;
        const float inv = 1.f / std::max(acc.weight[k], 0.000001f);
        out.data[k * 3] = to_byte(acc.r[k] * inv);
        out.data[k * 3 + 1] = to_byte(acc.g[k] * inv);
        out.data[k * 3 + 2] = to_byte(acc.b[k] * inv);
      }
    }
  });
  return out;
}

Result<Rgb8Image> sr_tensor_to_rgb(uint32_t width, uint32_t height, std::span<const float> values) {
  const uint64_t plane = uint64_t(width) * height;
  const uint64_t needed = plane * 3;
  if (values.size() < needed) {
    return make_error("超分输出元素不足: len " + std::to_string(values.size()) + " 需要 " + std::to_string(needed));
  }
  Rgb8Image out;
  try {
    out = Rgb8Image{width, height, std::vector<uint8_t>(needed)};
  } catch (const std::bad_alloc&) {
    return make_error("tensor 转 RGB 失败");
  }
  parallel_rows(height, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
      for (size_t x = 0; x < width; ++x) {
        const size_t at = y * width + x;
        for (size_t c = 0; c < 3; ++c) {
          const float v = values[c * plane + at];
          // NaN reads as 0.
          const float clamped = v > 1.f ? 1.f : (v >= 0.f ? v : 0.f);
          // 0.5 gives 127.5, stored as 127. The clamp must come first, since converting NaN or an
          // out-of-range float to uint8_t is undefined.
          out.data[at * 3 + c] = uint8_t(clamped * 255.f);
        }
      }
    }
  });
  return out;
}

}  // namespace zv::super_resolution
