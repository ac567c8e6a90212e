/*
 * Decodes the first directory of a TIFF held in memory, with libtiff reading through callbacks
 * over a borrowed byte span. Both public functions open the data through open_tiff, which fills a
 * MemStream owned by the caller. That stream and the bytes behind it must outlive the TIFF handle.
 * Error text arrives through a handler that stores it per thread, and open_tiff clears it so that
 * an old message is not reported for a new file.
 */
#include "common/image/tiff_decode.hpp"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/image/decode_budget.hpp"
#include "common/image/icc_to_srgb.hpp"

namespace zv::image_utils {

namespace {

// Cursor over bytes it does not own. pos may lie beyond size after a seek, and reads then return
// 0.
struct MemStream {
  const uint8_t* data;
  toff_t size;
  toff_t pos;
};

// The handlers installed in libtiff are process-wide and get no context pointer, so a per-thread
// string keeps concurrent decodes from mixing their messages.
thread_local std::string t_last_tiff_error;

void on_tiff_error(const char* module, const char* fmt, va_list ap) {
  // Longer messages are cut to 511 characters. Each new error replaces the previous one, so the
  // last is what gets reported.
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  t_last_tiff_error = (module ? std::string(module) + ": " : std::string()) + text;
}

void on_tiff_warning(const char*, const char*, va_list) {}

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<MemStream*>(h);
  if (size <= 0 || s->pos >= s->size) return 0;
  // A short read is allowed: with 10 bytes and pos 8, a request for 4 returns 2.
  const toff_t n = std::min<toff_t>(toff_t(size), s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, size_t(n));
  s->pos += n;
  return tmsize_t(n);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<MemStream*>(h);
  // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back. Any
  // whence other than SEEK_CUR or SEEK_END counts from the start.
  toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  s->pos = base + off;
  return s->pos;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemStream*>(h)->size; }
// Returning 0 declines memory mapping, as does the "m" in the open mode, so data comes through
// mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { if (t) TIFFClose(t); }
};

Result<std::unique_ptr<TIFF, TiffCloser>> open_tiff(std::span<const uint8_t> bytes, MemStream& stream) {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(on_tiff_error);
    TIFFSetWarningHandler(on_tiff_warning);
  });
  t_last_tiff_error.clear();
  stream = MemStream{bytes.data(), toff_t(bytes.size()), 0};
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen("memory", "rm", &stream, mem_read, mem_write, mem_seek,
                                                       mem_close, mem_size, mem_map, mem_unmap));
  if (!tif) return make_error("TIFF: " + (t_last_tiff_error.empty() ? std::string("无法读取") : t_last_tiff_error));
  return tif;
}

}  // namespace

Result<std::pair<uint32_t, uint32_t>> tiff_dimensions(std::span<const uint8_t> tiff) {
  // Declared before the handle so that it is destroyed after it, since closing may still use the
  // stream.
  MemStream stream{};
  auto tif = open_tiff(tiff, stream);
  if (!tif) return tif.error();
  // A missing tag leaves its variable at 0, which the size check below turns into an error.
  uint32_t w = 0, h = 0;
  TIFFGetField(tif->get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif->get(), TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0) return make_error("TIFF: 图像尺寸无效");
  return std::pair<uint32_t, uint32_t>{w, h};
}

Result<DecodedImage> decode_tiff(std::span<const uint8_t> tiff) {
  MemStream stream{};
  auto tif = open_tiff(tiff, stream);
  if (!tif) return tif.error();
  char message[1024] = {0};
  if (!TIFFRGBAImageOK(tif->get(), message)) return make_error(std::string("TIFF: ") + message);
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif->get(), 0, message)) return make_error(std::string("TIFF: ") + message);
  // Orientation is applied by the caller, as for every other format.
  img.req_orientation = ORIENTATION_TOPLEFT;
  // With requested and declared orientation equal, libtiff flips nothing and the raster keeps the
  // stored row order.
  img.orientation = ORIENTATION_TOPLEFT;
  const uint32_t w = img.width, h = img.height;
  const bool alpha = img.alpha != 0;
  // Counts 4 bytes a pixel because the raster is 32-bit even for RGB output. Every exit after
  // TIFFRGBAImageBegin has to call TIFFRGBAImageEnd.
  if (auto budget = check_decode_budget(w, h, 4); !budget) {
    TIFFRGBAImageEnd(&img);
    return budget.error();
  }
  std::vector<uint32_t> raster(size_t(w) * h, 0);
  const int ok = TIFFRGBAImageGet(&img, raster.data(), w, h);
  TIFFRGBAImageEnd(&img);
  if (!ok) return make_error("TIFF: " + (t_last_tiff_error.empty() ? std::string("解码失败") : t_last_tiff_error));
  DecodedImage out;
  out.width = w;
  out.height = h;
  out.layout = alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
  const size_t c = alpha ? 4 : 3;
  out.bytes.resize(raster.size() * c);
  for (size_t i = 0; i < raster.size(); ++i) {
    // libtiff packs each pixel into one integer. Its accessors pick out the channels by value, so
    // byte order does not matter.
    const uint32_t v = raster[i];
    uint8_t* d = out.bytes.data() + i * c;
    d[0] = uint8_t(TIFFGetR(v));
    d[1] = uint8_t(TIFFGetG(v));
    d[2] = uint8_t(TIFFGetB(v));
    if (alpha) d[3] = uint8_t(TIFFGetA(v));
  }
  // The profile memory belongs to the TIFF handle, so it is used while tif is still open. The
  // pixels are converted in place, with rows of w * c bytes and no padding.
  uint32_t icc_size = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif->get(), TIFFTAG_ICCPROFILE, &icc_size, &icc) == 1 && icc && icc_size > 0) {
    icc_color::convert_to_srgb(std::span<const uint8_t>(static_cast<const uint8_t*>(icc), icc_size),
                               out.bytes.data(), w, h, size_t(w) * c,
                               alpha ? icc_color::PackedPixels::Rgba8 : icc_color::PackedPixels::Rgb8, "TIFF");
  }
  return out;
}

}  // namespace zv::image_utils
