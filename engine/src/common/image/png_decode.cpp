/*
 * Decodes PNG bytes through libspng, either to plain 8-bit RGB or to a layout that keeps depth and
 * alpha. Both paths open a context and read the header, check the decode budget, decode, verify
 * the buffer size and then convert the colours to sRGB in place. The context has to live until
 * that last step, because the colour profile is read from it. Asking for the dimensions stops
 * after the header.
 */
#include "common/image/png_decode.hpp"

#include <spng.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/image/decode_budget.hpp"
#include "common/image/icc_to_srgb.hpp"

namespace zv::image_utils {

namespace {

// Lets unique_ptr free the context on each early error return as well as at the normal end.
struct CtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using CtxPtr = std::unique_ptr<spng_ctx, CtxDeleter>;

Error decode_error(int code) { return make_error(std::string("spng: ") + spng_strerror(code)); }

// Fills `ihdr` and hands over a context ready to decode. libspng reads from the caller's buffer
// instead of copying it, so `png` must outlive the context.
Result<CtxPtr> open_ctx(std::span<const uint8_t> png, spng_ihdr& ihdr) {
  CtxPtr ctx(spng_ctx_new(0));
  if (!ctx) return decode_error(SPNG_EMEM);
  if (int rc = spng_set_image_limits(ctx.get(), 2147483646u, 2147483646u)) return decode_error(rc);
  if (int rc = spng_set_png_buffer(ctx.get(), png.data(), png.size())) return decode_error(rc);
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return decode_error(rc);
  return ctx;
}

// The budget is checked from the header's sides before the output is allocated, so an oversized
// picture is refused without claiming its memory. `bytes_per_pixel` must match `fmt`: 3 for RGB8,
// 4 for RGBA8, 8 for RGBA16.
Result<std::vector<uint8_t>> decode_as(spng_ctx* ctx, const spng_ihdr& ihdr, int fmt, int flags,
                                        uint32_t bytes_per_pixel) {
  if (auto budget = check_decode_budget(ihdr.width, ihdr.height, bytes_per_pixel); !budget)
    return budget.error();
  size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx, fmt, &size)) return decode_error(rc);
  std::vector<uint8_t> out(size);
  if (int rc = spng_decode_image(ctx, out.data(), out.size(), fmt, flags)) return decode_error(rc);
  return out;
}

// The pixels from the file's iCCP profile to sRGB; none: as they are.
void png_to_srgb(spng_ctx* ctx, uint8_t* pixels, uint32_t width, uint32_t height, size_t row_bytes,
                 icc_color::PackedPixels layout) {
  spng_iccp iccp{};
  // A non-zero return covers a file without a profile; that is no error, and the pixels stay as
  // decoded.
  if (spng_get_iccp(ctx, &iccp) != 0 || !iccp.profile || iccp.profile_len == 0) return;
  icc_color::convert_to_srgb(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(iccp.profile),
                                                      iccp.profile_len),
                             pixels, width, height, row_bytes, layout, "PNG");
}

}  // namespace

Result<Rgb8Image> decode_png_rgb8(std::span<const uint8_t> png) {
  spng_ihdr ihdr{};
  auto ctx = open_ctx(png, ihdr);
  if (!ctx) return ctx.error();
  auto pixels = decode_as(ctx->get(), ihdr, SPNG_FMT_RGB8, 0, 3);
  if (!pixels) return pixels.error();
  // The conversion below walks width × height pixels through a bare pointer, so the buffer must
  // hold them all first.
  if (pixels->size() < size_t(ihdr.width) * ihdr.height * 3)
    return make_error("spng RGB 缓冲与 " + std::to_string(ihdr.width) + "x" + std::to_string(ihdr.height) +
                      " 不一致");
  png_to_srgb(ctx->get(), pixels->data(), ihdr.width, ihdr.height, size_t(ihdr.width) * 3,
              icc_color::PackedPixels::Rgb8);
  return Rgb8Image{ihdr.width, ihdr.height, std::move(*pixels)};
}

Result<DecodedImage> decode_png_native(std::span<const uint8_t> png) {
  spng_ihdr ihdr{};
  auto ctx = open_ctx(png, ihdr);
  if (!ctx) return ctx.error();
  spng_trns trns{};
  // Transparency can also come from a tRNS chunk, on a palette image for instance; spng_get_trns
  // returns 0 when there is one. Such a file gets an alpha channel though its colour type names
  // none.
  const bool has_alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                         ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                         spng_get_trns(ctx->get(), &trns) == 0;
  const bool deep = ihdr.bit_depth == 16;
  DecodedImage out;
  out.width = ihdr.width;
  out.height = ihdr.height;
  if (has_alpha) {
    // SPNG_DECODE_TRNS makes libspng apply the tRNS chunk to the alpha; without it those pixels
    // would come out opaque.
    out.layout = deep ? PixelLayout::Rgba16 : PixelLayout::Rgba8;
    auto pixels = decode_as(ctx->get(), ihdr, deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8, SPNG_DECODE_TRNS,
                            deep ? 8 : 4);
    if (!pixels) return pixels.error();
    out.bytes = std::move(*pixels);
  } else if (deep) {
    // libspng has no 16-bit RGB output: decode RGBA16 and drop the opaque alpha.
    auto pixels = decode_as(ctx->get(), ihdr, SPNG_FMT_RGBA16, 0, 8);
    if (!pixels) return pixels.error();
    out.layout = PixelLayout::Rgb16;
    const size_t count = size_t(ihdr.width) * ihdr.height;
    // Three 16-bit samples are 6 bytes, copied out of each 8-byte pixel: pixel 5 moves from byte
    // 40 to byte 30.
    out.bytes.resize(count * 6);
    for (size_t i = 0; i < count; ++i)
      std::copy_n(pixels->data() + i * 8, 6, out.bytes.data() + i * 6);
  } else {
    out.layout = PixelLayout::Rgb8;
    auto pixels = decode_as(ctx->get(), ihdr, SPNG_FMT_RGB8, 0, 3);
    if (!pixels) return pixels.error();
    out.bytes = std::move(*pixels);
  }
  if (out.bytes.size() < out.row_bytes() * out.height)
    return make_error("spng 缓冲与 " + std::to_string(out.width) + "x" + std::to_string(out.height) + " 不一致");
  // The converter has its own layout type, so the one chosen above is mapped across; a mismatch
  // would make it misread sample size or pixel stride.
  const icc_color::PackedPixels layout =
      out.layout == PixelLayout::Rgba16 ? icc_color::PackedPixels::Rgba16
      : out.layout == PixelLayout::Rgb16 ? icc_color::PackedPixels::Rgb16
      : out.layout == PixelLayout::Rgba8 ? icc_color::PackedPixels::Rgba8
                                          : icc_color::PackedPixels::Rgb8;
  png_to_srgb(ctx->get(), out.bytes.data(), out.width, out.height, out.row_bytes(), layout);
  return out;
}

// No pixel is decoded and no budget checked, so a picture too large to decode can still report its
// size.
Result<std::pair<uint32_t, uint32_t>> png_dimensions(std::span<const uint8_t> png) {
  spng_ihdr ihdr{};
  auto ctx = open_ctx(png, ihdr);
  if (!ctx) return ctx.error();
  return std::pair<uint32_t, uint32_t>{ihdr.width, ihdr.height};
}

}  // namespace zv::image_utils
