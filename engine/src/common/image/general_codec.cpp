/*
 * Routes a byte buffer to the codec of an already detected format, for either pixels or
 * dimensions. The codec functions for the other formats are called directly, while JPEG is put
 * together here from the TurboJPEG helpers, because its data may start after leading bytes.
 * Orientation is read separately through EXIF and is not applied to the decoded pixels, so a
 * caller that wants an upright picture has to combine the two results.
 */
#include "common/image/general_codec.hpp"

#include "common/image/bmp_decode.hpp"
#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/gif_decode.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/tiff_decode.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/image/webp_decode.hpp"

namespace zv::image_utils {

namespace {

// Finds the marker, rejects lossless data, reads the header and then decompresses with the width
// and height found there. The order matters: the lossless test and the header both need the span
// that begins at the marker.
Result<DecodedImage> decode_jpeg_any(std::span<const uint8_t> bytes) {
  const auto soi = find_jpeg_soi(bytes);
  if (!soi) return make_error("JPEG: 未找到 SOI 标记");
  const auto jpeg = bytes.subspan(*soi);
  if (jpeg_is_lossless(jpeg)) return make_error("JPEG: 不支持无损 JPEG（SOF3）");
  TjHandle tj(TjHandle::Kind::Decompress);
  // There is no handle to ask for its error text when creating it failed.
  if (!tj) return turbojpeg_error(nullptr);
  auto header = read_jpeg_header(tj.get(), jpeg);
  if (!header) return header.error();
  auto rgb = decompress_rgb(tj.get(), jpeg, header->width, header->height);
  if (!rgb) return rgb.error();
  DecodedImage out;
  out.width = uint32_t(header->width);
  out.height = uint32_t(header->height);
  out.layout = PixelLayout::Rgb8;
  out.bytes = std::move(*rgb);
  return out;
}

// Stops after the header, so no pixel buffer is allocated. Unlike decode_jpeg_any it has no
// lossless test, so getting a size here does not promise that the decode will succeed.
Result<std::pair<uint32_t, uint32_t>> jpeg_dimensions_any(std::span<const uint8_t> bytes) {
  const auto soi = find_jpeg_soi(bytes);
  if (!soi) return make_error("JPEG: 未找到 SOI 标记");
  TjHandle tj(TjHandle::Kind::Decompress);
  if (!tj) return turbojpeg_error(nullptr);
  auto header = read_jpeg_header(tj.get(), bytes.subspan(*soi));
  if (!header) return header.error();
  return std::pair<uint32_t, uint32_t>{uint32_t(header->width), uint32_t(header->height)};
}

}  // namespace

Result<DecodedImage> general_decode(std::span<const uint8_t> bytes, ImageFormat format) {
  // Each case returns, so the error after the switch is reached only by a value that none of them
  // names; a new format needs a case here and in general_dimensions.
  switch (format) {
    case ImageFormat::Png: return decode_png_native(bytes);
    case ImageFormat::Jpeg: return decode_jpeg_any(bytes);
    case ImageFormat::Tiff: return decode_tiff(bytes);
    case ImageFormat::WebP: return decode_webp(bytes);
    case ImageFormat::Gif: return decode_gif(bytes);
    case ImageFormat::Bmp: return decode_bmp(bytes);
  }
  return make_error("不支持的图片格式 " + std::string(format_name(format)));
}

Result<std::pair<uint32_t, uint32_t>> general_dimensions(std::span<const uint8_t> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return png_dimensions(bytes);
    case ImageFormat::Jpeg: return jpeg_dimensions_any(bytes);
    case ImageFormat::Tiff: return tiff_dimensions(bytes);
    case ImageFormat::WebP: return webp_dimensions(bytes);
    case ImageFormat::Gif: return gif_dimensions(bytes);
    case ImageFormat::Bmp: return bmp_dimensions(bytes);
  }
  return make_error("不支持的图片格式 " + std::string(format_name(format)));
}

ExifOrientation general_orientation(std::span<const uint8_t> bytes) {
  const auto exif = read_exif_from_memory(bytes);
  // Missing metadata and a missing tag both end in Identity, so orientation never makes an image
  // fail.
  if (!exif) return ExifOrientation::Identity;
  const auto value = exif_short(*exif, "Exif.Image.Orientation");
  return value ? orientation_from_exif(*value) : ExifOrientation::Identity;
}

}  // namespace zv::image_utils
