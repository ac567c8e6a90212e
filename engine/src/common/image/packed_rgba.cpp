/*
 * Converts between tightly packed RGB or RGBA pixels and a byte list with an eight-byte size
 * header. Packing allocates a zeroed buffer, writes the two sides, then fills in the pixels, so
 * whatever the source lacks stays zero. Unpacking checks the header against the exact length
 * before it reads any pixel, and drops the alpha.
 */
#include "common/image/packed_rgba.hpp"

#include <algorithm>
#include <string>

#include "common/parallel/parallel_rows.hpp"

namespace zv::image_utils {

namespace {

// Shifts instead of copying memory, so the bytes are the same on any host: 301 (0x012D) becomes 2D
// 01 00 00.
void put_u32_le(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32_le(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void rgb_row_to_rgba(const uint8_t* src, uint8_t* dst, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}

}  // namespace

std::vector<uint8_t> pack_rgba(const Rgb8Image& image) {
  const std::size_t out_row = std::size_t(image.width) * 4, in_row = std::size_t(image.width) * 3;
  std::vector<uint8_t> out(kPackedRgbaHeader + out_row * image.height, 0);
  put_u32_le(out.data(), image.width);
  put_u32_le(out.data() + 4, image.height);
  // With a zero width there are no pixels to write, and the division by in_row below would be by
  // zero.
  if (in_row == 0) return out;
  // A short buffer fills only the rows it (partly) holds.
  const std::size_t held = (image.data.size() + in_row - 1) / in_row;
  // Rounding up counts a partly held row: at width 2 a row is 6 bytes, so 9 bytes give (9 + 5) / 6
  // = 2 rows. Taking the smaller of this and the height ignores surplus data.
  const std::size_t rows = std::min<std::size_t>(image.height, held);
  // Each row writes its own slice of `out`, so ranges can be filled side by side without a lock.
  parallel_rows(
      rows,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
          const std::size_t offset = r * in_row;
          // `offset` is below the data size for every counted row, so the subtraction cannot wrap.
          // In the 9-byte example row 1 starts at 6 and has 3 bytes left, which is one whole
          // pixel; a trailing fragment of a pixel is dropped.
          const uint32_t width = uint32_t(std::min(in_row, image.data.size() - offset) / 3);
          rgb_row_to_rgba(image.data.data() + offset, out.data() + kPackedRgbaHeader + r * out_row, width);
        }
      },
      16);
  return out;
}

std::vector<uint8_t> pack_rgba_keep_alpha(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
  const std::size_t bytes = std::size_t(width) * height * 4;
  std::vector<uint8_t> out(kPackedRgbaHeader + bytes);
  put_u32_le(out.data(), width);
  put_u32_le(out.data() + 4, height);
  // The smaller size bounds the copy: extra input is ignored, and missing input leaves zeros.
  std::copy_n(rgba.data(), std::min(bytes, rgba.size()), out.data() + kPackedRgbaHeader);
  return out;
}

std::vector<uint8_t> rgb_to_rgba_vec(const Rgb8Image& image) {
  const std::size_t pixels = std::size_t(image.width) * image.height;
  std::vector<uint8_t> out(pixels * 4);
  // Neither layout pads its rows, so the whole picture goes through as one long row. Pixels beyond
  // the data keep their zero bytes, alpha included.
  rgb_row_to_rgba(image.data.data(), out.data(), uint32_t(std::min(pixels, image.data.size() / 3)));
  return out;
}

Result<Rgb8Image> unpack_rgba(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPackedRgbaHeader) return make_error("packed rgba too short");
  const uint32_t width = get_u32_le(bytes.data()), height = get_u32_le(bytes.data() + 4);
  if (width == 0 || height == 0) return make_error("invalid packed rgba size");
  const uint64_t expected = uint64_t(width) * height * 4 + kPackedRgbaHeader;
  if (bytes.size() != expected) {
    return make_error("packed rgba length mismatch: " + std::to_string(bytes.size()) + " vs " +
                      std::to_string(expected));
  }
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  const uint8_t* src = bytes.data() + kPackedRgbaHeader;
  uint8_t* dst = out.data.data();
  for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
  return out;
}

}  // namespace zv::image_utils
