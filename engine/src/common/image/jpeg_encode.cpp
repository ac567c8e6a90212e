/*
 * Compresses 8-bit RGB pixels to JPEG through TurboJPEG and can stamp a print density into the
 * result. encode_jpeg does the compression for the other encoders here. The two resizing encoders
 * derive a target size from the width and height passed in rather than from the image, resample
 * when the image differs from it, then compress. The density is patched into finished bytes, so
 * that step follows the encode.
 */
#include "common/image/jpeg_encode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/image/resample.hpp"
#include "common/image/size_rules.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/log/log.hpp"
#include "common/image/image_log.hpp"

namespace zv::image_utils {

namespace {

// tjCompress2 allocates the output itself when given a null pointer, and that memory must go back
// through tjFree. The destructor covers the error return as well.
struct TjBuffer {
  unsigned char* data = nullptr;
  ~TjBuffer() { if (data) tjFree(data); }
};

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(const Rgb8Image& image, float quality, uint32_t subsampling) {
  if (!image.consistent() || image.width == 0 || image.height == 0)
    return make_error("JPEG 压缩失败: TurboJPEG error: 图像尺寸与缓冲区不一致");
  const Rgb8Image* source = &image;
  // Declared outside the branch below because source may point at it until compression ends.
  Rgb8Image shrunk;
  const uint32_t longest = std::max(image.width, image.height);
  if (longest > kTurboJpegMaxSide) {
    const float k = float(kTurboJpegMaxSide) / float(longest);
    // Flooring keeps the result within the limit and the minimum of 1 keeps a thin strip from
    // vanishing: 70000x8 scales by about 0.936, so 8 becomes 7.49 and then 7.
    const uint32_t w = std::max<uint32_t>(1, uint32_t(std::floor(float(image.width) * k)));
    const uint32_t h = std::max<uint32_t>(1, uint32_t(std::floor(float(image.height) * k)));
    log::warn(kLogTarget, "JPEG 编码前缩小 " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                              " → " + std::to_string(w) + "x" + std::to_string(h) + "（TurboJPEG 上限 " +
                              std::to_string(kTurboJpegMaxSide) + "）");
    shrunk = resize(image, w, h, ResizeFilter::Triangle);
    source = &shrunk;
  }
  // std::clamp would hand a NaN through, and converting NaN to int is undefined, so it becomes 1
  // first.
  const float q = std::isnan(quality) ? 1.0f : std::clamp(quality, 1.0f, 100.0f);
  const int q_int = int(std::round(q));
  TjHandle tj(TjHandle::Kind::Compress);
  if (!tj) return make_error("JPEG 压缩器初始化失败: " + turbojpeg_error_text(nullptr));
  if (subsampling > uint32_t(TJSAMP_411))
    return make_error("JPEG 参数设置失败: TurboJPEG error: Invalid subsampling " + std::to_string(subsampling));
  TjBuffer out;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), source->data.data(), int(source->width), int(source->width) * 3, int(source->height),
                  TJPF_RGB, &out.data, &size, int(subsampling), q_int, 0) != 0)
    return make_error("JPEG 压缩失败: " + turbojpeg_error_text(tj.get()));
  return std::vector<uint8_t>(out.data, out.data + size);
}

// Walks the marker segments from the start of the data until the JFIF one; bytes change only on
// the successful path.
Status set_jfif_density(std::vector<uint8_t>& b, uint16_t dpi_x, uint16_t dpi_y) {
  const size_t n = b.size();
  if (n <= 3 || b[0] != 0xFF || b[1] != 0xD8) return make_error("无效的 JPEG 数据");
  size_t p = 2;
  while (p + 4 < n) {
    if (b[p] != 0xFF) { ++p; continue; }
    const uint8_t m = b[p + 1];
    if (m == 0xD9 || m == 0xDA) break;
    // Restart markers and a repeated SOI carry no length field, so just the marker is skipped.
    if (m >= 0xD0 && m <= 0xD8) { p += 2; continue; }
    const size_t len = (size_t(b[p + 2]) << 8) | b[p + 3];
    // A length of 14 puts the segment's end at p + 16, so the last write, at p + 15, stays inside
    // the buffer.
    if (m == 0xE0 && len >= 14 && p + 2 + len <= n && std::memcmp(&b[p + 4], "JFIF\0", 5) == 0) {
      // Unit 1 is dots per inch; the densities follow high byte first, so 300 is stored as 01 2C.
      b[p + 11] = 1;
      b[p + 12] = uint8_t(dpi_x >> 8);
      b[p + 13] = uint8_t(dpi_x & 0xFF);
      b[p + 14] = uint8_t(dpi_y >> 8);
      b[p + 15] = uint8_t(dpi_y & 0xFF);
      return ok_status();
    }
    if (len < 2) break;
    p += 2 + len;
  }
  return make_error("JPEG 中未找到 JFIF APP0 段");
}

Result<std::vector<uint8_t>> encode_jpeg_with_dpi(const Rgb8Image& image, float quality, uint16_t dpi) {
  auto encoded = encode_jpeg(image, quality, 0);
  if (!encoded) return encoded.error();
  if (Status s = set_jfif_density(*encoded, dpi, dpi); !s.ok()) return s.error();
  return std::move(*encoded);
}

Result<std::vector<uint8_t>> resize_and_encode_jpeg(const DecodedImage& image, uint32_t width, uint32_t height,
                                                    uint32_t max_side, uint8_t quality) {
  if (max_side == 0 && std::max(width, height) > 0) return make_error("最大边长必须大于 0");
  uint32_t tw = width, th = height;
  if (max_side < std::max(width, height)) {
    const float s = float(max_side) / float(std::max(width, height));
    tw = std::min(max_side, std::max<uint32_t>(1, round_u32(float(width) * s)));
    // A 4000x10 request with max_side 100 scales by 0.025; the height of 0.25 rounds to 0 and is
    // raised to 1.
    th = std::max<uint32_t>(1, round_u32(s * float(height)));
  }
  if (image.width != tw || image.height != th)
    return encode_jpeg(to_rgb8(resize(image, tw, th, ResizeFilter::Lanczos3)), float(quality), 2);
  return encode_jpeg(to_rgb8(image), float(quality), 2);
}

Result<std::vector<uint8_t>> fit_and_encode_jpeg(const DecodedImage& image, uint32_t crop_width,
                                                 uint32_t crop_height, uint32_t size, uint8_t quality) {
  if (size == 0) return make_error("缩略图尺寸必须大于 0");
  const uint32_t m = std::max(crop_width, crop_height);
  uint32_t tw = crop_width, th = crop_height;
  if (size < m) {
    const float f = float(size) / float(m);
    tw = std::clamp<uint32_t>(round_u32(float(crop_width) * f), 1, size);
    th = std::max<uint32_t>(1, round_u32(f * float(crop_height)));
  }
  if (image.width != tw || image.height != th)
    return encode_jpeg(to_rgb8(resize(image, tw, th, ResizeFilter::Lanczos3)), float(quality), 2);
  return encode_jpeg(to_rgb8(image), float(quality), 2);
}

}  // namespace zv::image_utils
