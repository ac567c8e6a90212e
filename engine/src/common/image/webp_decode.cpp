/*
 * Reads a still WebP's header and, for a full decode, its pixels. Both entry points start at
 * features(), which turns an unreadable header or an animation into an error. Decoding sizes its
 * output from that header and checks the budget before the pixel buffer is allocated.
 */
#include "common/image/webp_decode.hpp"

#include <webp/decode.h>

#include <string>

#include "common/image/decode_budget.hpp"

namespace zv::image_utils {

namespace {

Result<WebPBitstreamFeatures> features(std::span<const uint8_t> webp) {
  WebPBitstreamFeatures f;
  const VP8StatusCode rc = WebPGetFeatures(webp.data(), webp.size(), &f);
  if (rc != VP8_STATUS_OK) return make_error("WebP: 无法读取头部 (" + std::to_string(int(rc)) + ")");
  if (f.has_animation) return make_error("WebP: 不支持动画 WebP");
  return f;
}

}  // namespace

Result<std::pair<uint32_t, uint32_t>> webp_dimensions(std::span<const uint8_t> webp) {
  auto f = features(webp);
  if (!f) return f.error();
  return std::pair<uint32_t, uint32_t>{uint32_t(f->width), uint32_t(f->height)};
}

Result<DecodedImage> decode_webp(std::span<const uint8_t> webp) {
  auto f = features(webp);
  if (!f) return f.error();
  DecodedImage out;
  out.width = uint32_t(f->width);
  out.height = uint32_t(f->height);
  // Set before the budget check because the size helpers below work from the layout; it must also
  // agree with the RGBA or RGB decoder picked from the same flag.
  out.layout = f->has_alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
  if (auto budget = check_decode_budget(out.width, out.height, out.bytes_per_pixel()); !budget)
    return budget.error();
  out.bytes.resize(out.row_bytes() * out.height);
  const int stride = int(out.row_bytes());
  // Null means the decode failed, which can still happen after a good header, for instance on
  // truncated data.
  const uint8_t* ok =
      f->has_alpha ? WebPDecodeRGBAInto(webp.data(), webp.size(), out.bytes.data(), out.bytes.size(), stride)
                   : WebPDecodeRGBInto(webp.data(), webp.size(), out.bytes.data(), out.bytes.size(), stride);
  if (!ok) return make_error("WebP: 解码失败");
  return out;
}

}  // namespace zv::image_utils
