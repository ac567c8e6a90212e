#include "common/image/png_encode.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace zv::image_utils {

namespace {

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error encode_error(int code) { return make_error(std::string("PNG 编码失败: ") + spng_strerror(code)); }

Result<std::vector<uint8_t>> encode_png_8bit(const uint8_t* pixels, size_t bytes, uint32_t width, uint32_t height,
                                             uint8_t color_type, PngSpeed speed = PngSpeed::Default) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return make_error("PNG 编码失败: 无法创建编码器");
  if (int e = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1)) return encode_error(e);
  if (speed == PngSpeed::Fast) {
    if (int e = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1)) return encode_error(e);
    // Trying every filter on every row costs more than the deflate itself.
    if (int e = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB)) return encode_error(e);
  }
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = color_type;
  if (int e = spng_set_ihdr(ctx.get(), &ihdr)) return encode_error(e);
  if (int e = spng_encode_image(ctx.get(), pixels, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) return encode_error(e);
  size_t size = 0;
  int err = 0;
  std::unique_ptr<uint8_t, decltype(&std::free)> buf(static_cast<uint8_t*>(spng_get_png_buffer(ctx.get(), &size, &err)),
                                                     &std::free);
  if (!buf) return encode_error(err);
  return std::vector<uint8_t>(buf.get(), buf.get() + size);
}

}  // namespace

Result<std::vector<uint8_t>> encode_png_rgb8(const Rgb8Image& image) {
  if (!image.consistent() || image.data.size() != size_t(image.width) * image.height * 3)
    return make_error("RGB 缓冲区与宽高不一致");
  return encode_png_8bit(image.data.data(), image.data.size(), image.width, image.height, SPNG_COLOR_TYPE_TRUECOLOR);
}

Result<std::vector<uint8_t>> encode_png_rgba8(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                              PngSpeed speed) {
  if (rgba.size() != size_t(width) * height * 4) return make_error("RGBA 缓冲区与宽高不一致");
  return encode_png_8bit(rgba.data(), rgba.size(), width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, speed);
}

}  // namespace zv::image_utils
