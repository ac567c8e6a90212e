#include "common/image/bmp_decode.hpp"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "common/image/decode_budget.hpp"

namespace zv::image_utils {

namespace {

Error bmp_error() {
  const char* reason = stbi_failure_reason();
  return make_error(std::string("BMP: ") + (reason ? reason : "解码失败"));
}

Result<std::pair<int, int>> bmp_header(std::span<const uint8_t> bmp) {
  // stb_image reads any format it knows; only BMP bytes are handed to it.
  if (bmp.size() < 2 || bmp[0] != 'B' || bmp[1] != 'M') return make_error("BMP: 缺少 BM 文件头");
  if (bmp.size() > size_t(INT_MAX)) return make_error("BMP: 文件过大");
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bmp.data(), int(bmp.size()), &w, &h, &comp)) return bmp_error();
  if (w <= 0 || h <= 0) return make_error("BMP: 尺寸无效");
  return std::pair<int, int>{w, h};
}

uint32_t bmp_le(std::span<const uint8_t> b, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

// stb_image reads past the end of a cut file as zeros; an uncompressed file
// must hold all its rows. Compressed (RLE) files end where their codes say.
Status check_rows_present(std::span<const uint8_t> bmp, uint32_t width, uint32_t height) {
  if (bmp.size() < 26) return make_error("BMP: 文件不完整");
  const uint32_t header = bmp_le(bmp, 14, 4);
  uint32_t bits = 0, compression = 0;
  if (header == 12) {
    bits = bmp_le(bmp, 24, 2);
  } else {
    if (bmp.size() < 34) return make_error("BMP: 文件不完整");
    bits = bmp_le(bmp, 28, 2);
    compression = bmp_le(bmp, 30, 4);
  }
  constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) return ok_status();
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  if (uint64_t(bmp_le(bmp, 10, 4)) + stride * height > bmp.size()) return make_error("BMP: 文件不完整");
  return ok_status();
}

}  // namespace

Result<std::pair<uint32_t, uint32_t>> bmp_dimensions(std::span<const uint8_t> bmp) {
  auto size = bmp_header(bmp);
  if (!size) return size.error();
  return std::pair<uint32_t, uint32_t>{uint32_t(size->first), uint32_t(size->second)};
}

Result<DecodedImage> decode_bmp(std::span<const uint8_t> bmp) {
  auto size = bmp_header(bmp);
  if (!size) return size.error();
  DecodedImage out;
  out.width = uint32_t(size->first);
  out.height = uint32_t(size->second);
  // The fourth byte of a 32-bit BMP is padding in most files that carry it,
  // so pixels are read as RGB, as common viewers show them.
  out.layout = PixelLayout::Rgb8;
  if (auto budget = check_decode_budget(out.width, out.height, out.bytes_per_pixel()); !budget) return budget.error();
  if (auto rows = check_rows_present(bmp, out.width, out.height); !rows) return rows.error();
  int w = 0, h = 0, comp = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bmp.data(), int(bmp.size()), &w, &h, &comp, 3), stbi_image_free);
  if (!pixels) return bmp_error();
  if (uint32_t(w) != out.width || uint32_t(h) != out.height) return make_error("BMP: 尺寸无效");
  out.bytes.assign(pixels.get(), pixels.get() + out.row_bytes() * out.height);
  return out;
}

}  // namespace zv::image_utils
