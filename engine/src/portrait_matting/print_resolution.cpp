/*
 * Works out the dots per inch at which a picture fills a given size in millimetres, and writes
 * that figure into finished JPEG or PNG bytes. The stampers take the encoded file by value, check
 * its opening bytes, splice in one segment or chunk behind the first header and return the longer
 * file. The compressed pixels are moved along but never encoded again.
 */
#include "portrait_matting/print_resolution.hpp"

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/image/exif_transfer.hpp"
#include "common/image/jpeg_encode.hpp"

namespace zv::portrait_matting {

namespace {

// PNG stores its integers with the highest byte first, whatever the machine's own order.
void put_u32_be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// An inch is 0.0254 m, so 300 dpi is 11811.02 and becomes 11811. The largest dpi, 65535, gives
// about 2.58 million, well within 32 bits.
uint32_t pixels_per_metre(uint16_t dpi) { return uint32_t(std::lround(dpi / 0.0254)); }

}  // namespace

std::optional<PrintDpi> print_dpi(uint32_t width_px, uint32_t height_px, const PrintSize& size) {
  // An infinite length would pass the test for being positive, so finiteness is asked for
  // separately.
  const auto usable = [](const std::optional<float>& mm) { return mm && std::isfinite(*mm) && *mm > 0; };
  if (width_px == 0 || height_px == 0 || !usable(size.width_mm) || !usable(size.height_mm)) return std::nullopt;
  const auto dpi = [](uint32_t px, float mm) {
    // 358 px over 26 mm is 349.7, so 350. The clamp comes before the cast because 16 bits cannot
    // hold a larger value: 60000 px over 1 mm would be 1524000 and becomes 65535.
    return uint16_t(std::clamp(std::round(double(px) * 25.4 / double(mm)), 1.0, 65535.0));
  };
  return PrintDpi{dpi(width_px, *size.width_mm), dpi(height_px, *size.height_mm)};
}

Result<std::vector<uint8_t>> stamp_jpeg_dpi(std::vector<uint8_t> jpeg, PrintDpi dpi) {
  if (Status s = image_utils::set_jfif_density(jpeg, dpi.x, dpi.y); !s.ok()) return s.error();
  // The encoder writes its JFIF header first; the density was set in it.
  if (jpeg.size() < 6 || jpeg[2] != 0xFF || jpeg[3] != 0xE0) return make_error("JPEG 中未找到 JFIF APP0 段");
  Exiv2::ExifData exif;
  exif["Exif.Image.XResolution"] = Exiv2::URational(dpi.x, 1);
  exif["Exif.Image.YResolution"] = Exiv2::URational(dpi.y, 1);
  // In EXIF, 2 stands for the inch, which is the unit of the two rationals above.
  exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
  Exiv2::Blob block;
  try {
    Exiv2::ExifParser::encode(block, Exiv2::bigEndian, exif);
  } catch (const std::exception&) {
    return make_error("EXIF 分辨率编码失败");
  }
  // The segment's length field has only 16 bits, so the block has to be bounded before it is
  // wrapped.
  if (block.empty() || block.size() > image_utils::kMaxExifBlock) return make_error("EXIF 分辨率编码失败");
  // Right after the JFIF header, which readers expect first.
  const size_t at = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
  // The header's own length field gave this position: it counts itself but not the two-byte marker
  // or the two bytes that open the file, hence the 4. A length running past the end is refused
  // before the insert uses it.
  if (at > jpeg.size()) return make_error("JPEG 中未找到 JFIF APP0 段");
  // The 8 is the two length bytes and the six of "Exif" with its two zeros; the marker FF E1 is
  // not counted.
  const size_t length = block.size() + 8;
  std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), block.begin(), block.end());
  jpeg.insert(jpeg.begin() + std::ptrdiff_t(at), segment.begin(), segment.end());
  return jpeg;
}

Result<std::vector<uint8_t>> stamp_png_dpi(std::vector<uint8_t> png, PrintDpi dpi) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, then the chunk's length, type, 13 data bytes and checksum: 33 bytes.
  constexpr size_t kIhdrEnd = 8 + 4 + 4 + 13 + 4;
  // The size test comes first, so the comparisons after it read only bytes that exist.
  if (png.size() < kIhdrEnd || std::memcmp(png.data(), kSignature, 8) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0 || png[8] != 0 || png[9] != 0 || png[10] != 0 || png[11] != 13) {
    return make_error("无效的 PNG 数据");
  }
  std::vector<uint8_t> chunk;
  // The data is 9 bytes: two 32-bit densities and one unit byte.
  put_u32_be(chunk, 9);
  chunk.insert(chunk.end(), {'p', 'H', 'Y', 's'});
  put_u32_be(chunk, pixels_per_metre(dpi.x));
  put_u32_be(chunk, pixels_per_metre(dpi.y));
  chunk.push_back(1);  // the unit is the metre
  // A PNG checksum covers the type and the data but not the length field, so it skips 4 bytes and
  // spans 4 + 9.
  put_u32_be(chunk, uint32_t(crc32(0, chunk.data() + 4, 4 + 9)));
  // PNG wants pHYs ahead of the image data, and the place right behind IHDR meets that.
  png.insert(png.begin() + kIhdrEnd, chunk.begin(), chunk.end());
  return png;
}

}  // namespace zv::portrait_matting
