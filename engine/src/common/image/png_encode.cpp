#include "common/image/png_encode.hpp"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/parallel/parallel_rows.hpp"

namespace zv::image_utils {

namespace {

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error encode_error(int code) { return make_error(std::string("PNG 编码失败: ") + spng_strerror(code)); }

Result<std::vector<uint8_t>> encode_png_8bit(const uint8_t* pixels, size_t bytes, uint32_t width, uint32_t height,
                                             uint8_t color_type) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return make_error("PNG 编码失败: 无法创建编码器");
  if (int e = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1)) return encode_error(e);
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

void png_put_be32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// Appends one chunk; `body` starts with the four type letters.
void png_put_chunk(std::vector<uint8_t>& out, const uint8_t* body, size_t body_bytes) {
  png_put_be32(out, uint32_t(body_bytes - 4));
  out.insert(out.end(), body, body + body_bytes);
  png_put_be32(out, uint32_t(crc32(0, body, uInt(body_bytes))));
}

// One band of rows, filtered and deflated as a piece of the image's single
// zlib stream: every band but the last ends on a byte boundary without the
// final bit, so the pieces join as they are (the stream keeps no dictionary
// across bands, which costs little at this band size).
struct PngBand {
  // "IDAT" + deflated bytes, then its CRC on output; left unfilled beyond
  // `chunk_bytes`, since zeroing a buffer as large as the band is a pass of
  // its own.
  std::unique_ptr<uint8_t[]> chunk;
  size_t chunk_bytes = 0;
  uLong adler = 1;
  size_t raw_bytes = 0;
  bool ok = false;
};

// Small enough that the last bands of a picture do not leave the pool's
// other threads idle, large enough that each band's fresh dictionary costs
// little.
constexpr size_t kPngBandBytes = size_t(1) << 20;

typedef uint8_t PngSubLanes16 __attribute__((vector_size(16)));

// Sub: each byte less the byte of the pixel to its left (the first pixel
// as it is), sixteen bytes at a time.
void png_sub_filter_row(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t row_bytes, size_t bpp) {
  const size_t first = std::min(bpp, row_bytes);
  std::memcpy(dst, src, first);
  size_t i = first;
  for (; i + 16 <= row_bytes; i += 16) {
    PngSubLanes16 here, left;
    std::memcpy(&here, src + i, 16);
    std::memcpy(&left, src + i - bpp, 16);
    here -= left;
    std::memcpy(dst + i, &here, 16);
  }
  for (; i < row_bytes; ++i) dst[i] = uint8_t(src[i] - src[i - bpp]);
}

void deflate_png_band(const uint8_t* pixels, uint32_t width, size_t bpp, uint32_t row0, uint32_t rows, bool last,
                      PngBand& band) {
  const size_t row_bytes = size_t(width) * bpp;
  // Every byte of the filtered rows is written below: no zero fill first.
  band.raw_bytes = size_t(rows) * (row_bytes + 1);
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[band.raw_bytes]);
  if (!raw) return;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* dst = raw.get() + size_t(r) * (row_bytes + 1);
    dst[0] = 1;  // Sub: cheap, and close to the adaptive choice on artwork
    png_sub_filter_row(pixels + size_t(row0 + r) * row_bytes, dst + 1, row_bytes, bpp);
  }
  band.adler = adler32(1, raw.get(), uInt(band.raw_bytes));
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t capacity = 4 + deflateBound(&z, uLong(band.raw_bytes)) + 16;
  band.chunk.reset(new (std::nothrow) uint8_t[capacity]);
  if (!band.chunk) {
    deflateEnd(&z);
    return;
  }
  std::memcpy(band.chunk.get(), "IDAT", 4);
  z.next_in = raw.get();
  z.avail_in = uInt(band.raw_bytes);
  z.next_out = band.chunk.get() + 4;
  z.avail_out = uInt(capacity - 4);
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
  band.chunk_bytes = 4 + z.total_out;
  deflateEnd(&z);
}

// 8-bit samples (`bpp` a pixel, PNG colour type `color_type`) at zlib's
// fastest setting, bands of rows filtered and deflated side by side on the
// data-parallel pool.
Result<std::vector<uint8_t>> encode_png_8bit_banded(const uint8_t* pixels, uint32_t width, uint32_t height, size_t bpp,
                                                    uint8_t color_type) {
  const size_t row_bytes = size_t(width) * bpp;
  const uint32_t band_rows = uint32_t(std::clamp<size_t>(kPngBandBytes / row_bytes, 1, height));
  const size_t band_count = (size_t(height) + band_rows - 1) / band_rows;
  std::vector<PngBand> bands(band_count);
  parallel_rows(band_count, [&](size_t b0, size_t b1) {
    for (size_t b = b0; b < b1; ++b) {
      const uint32_t row0 = uint32_t(b * band_rows);
      deflate_png_band(pixels, width, bpp, row0, std::min(band_rows, height - row0), b + 1 == band_count, bands[b]);
    }
  });
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  size_t total = 64;
  for (const auto& b : bands) {
    if (!b.ok) return make_error("PNG 编码失败: 压缩出错");
    total += b.chunk_bytes + 8;
  }
  out.reserve(total);
  std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  png_put_be32(ihdr, width);
  png_put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});  // 8-bit, deflate, adaptive filters, no interlace
  png_put_chunk(out, ihdr.data(), ihdr.size());
  const uint8_t zlib_header[] = {'I', 'D', 'A', 'T', 0x78, 0x01};
  png_put_chunk(out, zlib_header, sizeof zlib_header);
  uLong adler = 1;
  for (const auto& b : bands) {
    png_put_chunk(out, b.chunk.get(), b.chunk_bytes);
    adler = adler32_combine(adler, b.adler, z_off_t(b.raw_bytes));
  }
  std::vector<uint8_t> trailer = {'I', 'D', 'A', 'T'};
  png_put_be32(trailer, uint32_t(adler));
  png_put_chunk(out, trailer.data(), trailer.size());
  const uint8_t iend[] = {'I', 'E', 'N', 'D'};
  png_put_chunk(out, iend, sizeof iend);
  return out;
}

// Whether the fast bands take a picture: zero sides are left to libspng's
// refusal, and a row wider than a band (far beyond any template) too.
bool png_bands_fit(uint32_t width, uint32_t height, size_t bpp) {
  return width > 0 && height > 0 && height <= 0x7fffffffu && size_t(width) * bpp <= kPngBandBytes;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png_rgb8(const Rgb8Image& image, PngSpeed speed) {
  if (!image.consistent() || image.data.size() != size_t(image.width) * image.height * 3)
    return make_error("RGB 缓冲区与宽高不一致");
  if (speed == PngSpeed::Fast && png_bands_fit(image.width, image.height, 3))
    return encode_png_8bit_banded(image.data.data(), image.width, image.height, 3, SPNG_COLOR_TYPE_TRUECOLOR);
  return encode_png_8bit(image.data.data(), image.data.size(), image.width, image.height, SPNG_COLOR_TYPE_TRUECOLOR);
}

Result<std::vector<uint8_t>> encode_png_rgba8(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                              PngSpeed speed) {
  if (rgba.size() != size_t(width) * height * 4) return make_error("RGBA 缓冲区与宽高不一致");
  if (speed == PngSpeed::Fast && png_bands_fit(width, height, 4))
    return encode_png_8bit_banded(rgba.data(), width, height, 4, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  return encode_png_8bit(rgba.data(), rgba.size(), width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
}

Result<std::vector<uint8_t>> encode_png_gray_alpha8(std::span<const uint8_t> gray_alpha, uint32_t width,
                                                    uint32_t height, PngSpeed speed) {
  if (gray_alpha.size() != size_t(width) * height * 2) return make_error("灰度透明缓冲区与宽高不一致");
  if (speed == PngSpeed::Fast && png_bands_fit(width, height, 2))
    return encode_png_8bit_banded(gray_alpha.data(), width, height, 2, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA);
  return encode_png_8bit(gray_alpha.data(), gray_alpha.size(), width, height, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA);
}

}  // namespace zv::image_utils
