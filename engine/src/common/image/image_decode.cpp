/*
 * Opens image files as upright pixels and reports their size and orientation. open_image looks for
 * a JPEG start marker and tries TurboJPEG, then tries libspng on PNG data, and hands whatever is
 * left or failed to the general codec. The two fast paths turn pixels by read_orientation's
 * answer, the general path by general_orientation's. image_dimensions takes a similar route
 * through headers alone, starting with a short prefix of the file, and swaps the sides where the
 * orientation calls for it. When the last decoder fails, decoder_failure_text picks the words the
 * user sees.
 */
#include "common/image/image_decode.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "common/image/decode_budget.hpp"
#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/general_codec.hpp"
#include "common/image/image_format.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/jpeg_color.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"
#include "common/image/file_closer.hpp"

namespace zv::image_utils {

namespace {

bool is_png(std::span<const uint8_t> bytes) {
  // A PNG signature is eight bytes long. The min matters for shorter files, since first() must not
  // be asked for more than the span holds.
  return format_from_magic(bytes.first(std::min<size_t>(bytes.size(), 8))) == ImageFormat::Png;
}

// Enough for the SOI within 64 KiB and a header after the usual APP segments.
constexpr size_t kHeaderProbeBytes = 256 * 1024;

// A JPEG's stored size from the start of its file only, so probing a large
// photo (the preview base's check on every call) does not read it whole.
std::optional<std::pair<uint32_t, uint32_t>> jpeg_size_from_prefix(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::vector<uint8_t> head(kHeaderProbeBytes);
  // Shrinks the buffer to what was read, so a 40,000-byte file is searched as 40,000 bytes and not
  // with a tail of zeros.
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  const auto soi = find_jpeg_soi(head);
  // An empty result means only that the prefix did not settle the matter. image_dimensions then
  // reads the whole file, so a header beyond the prefix is still found.
  if (!soi) return std::nullopt;
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return std::nullopt;
  auto header = read_jpeg_header(tj.get(), std::span<const uint8_t>(head).subspan(*soi));
  if (!header) return std::nullopt;
  return std::pair{uint32_t(header->width), uint32_t(header->height)};
}

}  // namespace

// The format found here only decides whether the file is refused; its value is not used
// afterwards. Missing EXIF or a missing orientation tag is no error and gives Identity.
Result<ExifOrientation> read_orientation(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return make_error("无法打开图片 " + path + ": " + io_error_text(errno));
  uint8_t head[16];
  const size_t n = std::fread(head, 1, sizeof head, file.get());
  // A file under 16 bytes also reads short, so ferror tells a real read failure from a small file.
  if (n < sizeof head && std::ferror(file.get()))
    return make_error("无法识别图片格式 " + path + ": " + io_error_text(errno));
  file.reset();
  auto format = format_from_magic(std::span<const uint8_t>(head, n));
  if (!format) format = format_from_extension(path);
  if (!format) return make_error("无法创建解码器 " + path + ": 无法识别的图片格式");
  const auto exif = read_exif_from_file(path);
  if (!exif) return ExifOrientation::Identity;
  const auto value = exif_short(*exif, "Exif.Image.Orientation");
  return value ? orientation_from_exif(*value) : ExifOrientation::Identity;
}

// The header comes first because decompression needs its width and height. The colour step gets
// the encoded bytes again beside the pixels, since an embedded profile lives in the JPEG's
// segments and not in the decoded samples.
Result<Rgb8Image> decode_jpeg_bytes_srgb(std::span<const uint8_t> jpeg) {
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  auto header = read_jpeg_header(tj.get(), jpeg);
  if (!header) return header.error();
  auto rgb = decompress_rgb(tj.get(), jpeg, header->width, header->height);
  if (!rgb) return rgb.error();
  Rgb8Image image{uint32_t(header->width), uint32_t(header->height), std::move(*rgb)};
  if (!image.consistent()) return make_error("turbojpeg 整图 RGB 缓冲区与宽高不一致");
  return jpeg_color::convert_jpeg_to_srgb(std::move(image), jpeg);
}

// Each call for a decoder's own failure writes a warning, so call it once per failure. The two
// coded refusals return their message unchanged and are not logged here.
std::string decoder_failure_text(const std::string& path, const Error& cause) {
  if (cause.code == kDecodeBudgetCode || cause.code == kUnknownFormatCode) return cause.message;
  log::warn(kImageUtilsLogTarget, "无法解码图片 " + path + ": " + cause.message);
  return "图片已损坏或格式不受支持：" + std::filesystem::path(path).filename().string();
}

Error undecodable_image_error(const std::string& path, const Error& cause) {
  return make_error("无法解码图片 " + path + ": " + decoder_failure_text(path, cause), cause.code);
}

Result<DecodedImage> open_image(const std::string& path) {
  // Reading comes before the orientation probe, so a missing or empty file is reported in the byte
  // reader's words.
  auto bytes = read_image_bytes(path);
  if (!bytes) return bytes.error();
  auto orientation = read_orientation(path);
  if (!orientation) return orientation.error();
  const std::span<const uint8_t> all(*bytes);
  const auto soi = find_jpeg_soi(all);
  if (soi) {
    // Decoding starts at the marker, not at byte 0: with 1000 stray bytes in front, soi is 1000. A
    // failure here is logged at debug level and falls through to the general codec.
    auto rgb = decode_jpeg_bytes_srgb(all.subspan(*soi));
    if (rgb) return apply_orientation(DecodedImage::from_rgb8(std::move(*rgb)), *orientation);
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "TurboJPEG 整图解码失败，回退通用解码器: " + path + " | " + rgb.message());
  }
  if (is_png(all)) {
    auto rgb = decode_png_rgb8(all);
    if (rgb) return apply_orientation(DecodedImage::from_rgb8(std::move(*rgb)), *orientation);
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "libspng 解码失败，回退通用解码器: " + path + " | " + rgb.message());
  }
  auto format = detect_image_format(path, all);
  if (!format) return make_error("无法创建解码器 " + path + ": 无法识别的图片格式");
  // The general path uses this orientation and leaves read_orientation's value unapplied, so the
  // pixels are turned once.
  const ExifOrientation decoder_orientation = general_orientation(all);
  auto decoded = general_decode(all, *format);
  if (!decoded) return undecodable_image_error(path, decoded.error());
  DecodedImage image = std::move(*decoded);
  // A JPEG that TurboJPEG gave up on still needs its colours brought to sRGB, which the fast path
  // does inside decode_jpeg_bytes_srgb.
  if (soi) {
    auto srgb = jpeg_color::convert_jpeg_to_srgb(to_rgb8(image), all.subspan(*soi));
    if (!srgb) return srgb.error();
    image = DecodedImage::from_rgb8(std::move(*srgb));
  }
  if (decoder_orientation != ExifOrientation::Identity) {
    // The sides are saved before the move because the log line prints the stored size next to the
    // turned one.
    const uint32_t w = image.width, h = image.height;
    image = apply_orientation(std::move(image), decoder_orientation);
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "[EXIF] open_image: " + path + " | orientation=" +
                                           std::to_string(exif_number(decoder_orientation)) + " | raw=" +
                                           std::to_string(w) + "x" + std::to_string(h) + " -> corrected=" +
                                           std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  return image;
}

Result<std::pair<uint32_t, uint32_t>> image_dimensions(const std::string& path) {
  if (is_camera_raw_path(path)) return raw_logical_size(path);
  if (const auto stored = jpeg_size_from_prefix(path)) {
    auto orientation = read_orientation(path);
    if (!orientation) return orientation.error();
    const auto [w, h] = *stored;
    // A stored 4000x3000 photo with EXIF orientation 6 is reported as 3000x4000.
    return orientation_swaps_sides(*orientation) ? std::pair{h, w} : std::pair{w, h};
  }
  // Reached by other formats, and by a JPEG whose header the prefix did not yield; the marker
  // search below then works on the full bytes.
  auto bytes = read_image_bytes(path);
  if (!bytes) return bytes.error();
  auto orientation = read_orientation(path);
  if (!orientation) return orientation.error();
  const bool swap = orientation_swaps_sides(*orientation);
  const std::span<const uint8_t> all(*bytes);
  if (const auto soi = find_jpeg_soi(all)) {
    TjHandle tj(TjHandle::Kind::Decompress);
    if (tj) {
      if (auto header = read_jpeg_header(tj.get(), all.subspan(*soi))) {
        const uint32_t w = uint32_t(header->width), h = uint32_t(header->height);
        return swap ? std::pair{h, w} : std::pair{w, h};
      }
    }
  }
  auto format = detect_image_format(path, all);
  if (!format) format = format_from_magic(all);
  if (!format) return make_error("无法读取图片尺寸 " + path + ": 无法识别的图片格式");
  auto size = general_dimensions(all, *format);
  if (!size) return make_error("无法读取图片尺寸 " + path + ": " + decoder_failure_text(path, size.error()));
  return swap ? std::pair{size->second, size->first} : *size;
}

}  // namespace zv::image_utils
