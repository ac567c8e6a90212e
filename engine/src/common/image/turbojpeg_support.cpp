/*
 * Wraps the TurboJPEG calls used for decoding and lossless cutting, turning their return codes
 * into Result values. A TjHandle is made first and checked, then the same handle serves the header
 * read, the decompression and the error text. Decompression and cutting compare the announced size
 * with the decode budget before the large allocations. The lossless test walks the JPEG markers
 * itself and needs no handle.
 */
#include "common/image/turbojpeg_support.hpp"

#include <cstring>

#include "common/image/decode_budget.hpp"
#include "common/image/jpeg_cmyk.hpp"
#include "common/parallel/frame_recycler.hpp"

namespace zv::image_utils {

// A failed init leaves handle_ null, which callers detect through operator bool and report with
// turbojpeg_error(nullptr).
TjHandle::TjHandle(Kind kind) {
  switch (kind) {
    case Kind::Decompress: handle_ = tjInitDecompress(); break;
    case Kind::Compress: handle_ = tjInitCompress(); break;
    case Kind::Transform: handle_ = tjInitTransform(); break;
  }
}

TjHandle::~TjHandle() {
  if (handle_) tjDestroy(handle_);
}

std::string turbojpeg_error_text(tjhandle handle) {
  const char* text = tjGetErrorStr2(handle);
  return std::string("TurboJPEG error: ") + (text ? text : "unknown");
}

Error turbojpeg_error(tjhandle handle) { return make_error(turbojpeg_error_text(handle)); }

Result<JpegHeader> read_jpeg_header(tjhandle handle, std::span<const uint8_t> jpeg) {
  JpegHeader h;
  // unsigned long is 32 bits on Windows, where the casts below would silently shorten a larger
  // size.
  if (jpeg.size() > 0xFFFFFFFFull) return make_error("TurboJPEG error: JPEG data too large");
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &h.width, &h.height,
                          &h.subsampling, &h.colorspace) != 0)
    return turbojpeg_error(handle);
  if (h.width <= 0 || h.height <= 0) return make_error("TurboJPEG error: invalid image size");
  return h;
}

Result<std::vector<uint8_t>> decompress_rgb(tjhandle handle, std::span<const uint8_t> jpeg, int width,
                                            int height, const std::string& what) {
  // The header is read again because the colour space is not among the arguments. If this read
  // fails, the code goes on to tjDecompress2, whose error is then the one reported.
  int full_w = 0, full_h = 0, subsampling = 0, colorspace = -1;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &full_w, &full_h,
                          &subsampling, &colorspace) == 0 &&
      is_cmyk_colorspace(colorspace)) {
    // TurboJPEG cannot convert CMYK or YCCK to RGB itself, so these frames leave for their own
    // path before the RGB buffer is taken.
    return decompress_cmyk_to_rgb(handle, jpeg, width, height, what);
  }
  if (auto budget = check_decode_budget(uint32_t(width), uint32_t(height), 3); !budget) return budget.error();
  // The last photo's frame where one was handed back: a fresh one's faults
  // and page clearing cost about as much as the decode. Not cleared: a
  // decode that returns has written every row (an early end is refused).
  std::vector<uint8_t> rgb = take_frame_bytes_for_overwrite(size_t(width) * size_t(height) * 3);
  // width and height are the wanted output size: 75x50 for a 600x400 JPEG makes TurboJPEG decode
  // at 1/8. Rows are packed at width * 3 bytes. TJFLAG_LIMITSCANS fails a progressive stream with
  // an extreme number of scans rather than spending the time on it.
  const int rc = tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb.data(), width,
                               width * 3, height, TJPF_RGB, TJFLAG_LIMITSCANS);
  if (rc != 0) {
    // The return code is nonzero for warnings too, although the picture was decoded, so the two
    // cases have to be told apart here.
    const bool warning = tjGetErrorCode(handle) == TJERR_WARNING;
    const std::string text = turbojpeg_error_text(handle);
    // Stray bytes between markers are common in camera files; a stream that
    // ends early leaves grey rows and is refused.
    if (!warning || text.find("Premature end") != std::string::npos) return make_error(what + text);
  }
  return rgb;
}

bool jpeg_is_lossless(std::span<const uint8_t> jpeg) {
  size_t p = 2;
  const size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  // The bound keeps the marker and its two length bytes readable, so a file ending mid-segment
  // returns false.
  while (p + 4 <= n) {
    if (jpeg[p] != 0xFF) { ++p; continue; }
    const uint8_t marker = jpeg[p + 1];
    // Extra 0xFF bytes before a marker are legal padding. Stepping by one lets the last of them
    // start the marker.
    if (marker == 0xFF) { ++p; continue; }
    // These markers stand alone with no length field, so only their two bytes are skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { p += 2; continue; }
    // Stops at the first scan or the end of the image, as compressed data after it could resemble
    // a marker.
    if (marker == 0xD9 || marker == 0xDA) return false;
    if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF) return true;
    // The big-endian length counts its own two bytes but not the marker. FF E0 00 10 has length
    // 16, so p moves by 18; a value below 2 is malformed.
    const size_t len = (size_t(jpeg[p + 2]) << 8) | jpeg[p + 3];
    if (len < 2) return false;
    p += 2 + len;
  }
  return false;
}

// An MCU spans the pixels covered by one 8x8 chroma block: 4:2:0 halves chroma both ways, giving
// 16x16.
std::optional<std::pair<uint32_t, uint32_t>> mcu_size(int subsampling) {
  switch (subsampling) {
    case TJSAMP_444: return std::pair<uint32_t, uint32_t>{8, 8};
    case TJSAMP_422: return std::pair<uint32_t, uint32_t>{16, 8};
    case TJSAMP_420: return std::pair<uint32_t, uint32_t>{16, 16};
    case TJSAMP_GRAY: return std::pair<uint32_t, uint32_t>{8, 8};
    case TJSAMP_440: return std::pair<uint32_t, uint32_t>{8, 16};
    case TJSAMP_411: return std::pair<uint32_t, uint32_t>{32, 8};
    default: return std::nullopt;
  }
}

// x and y must be multiples of the MCU size, or TurboJPEG refuses the crop. Coefficients are moved
// without being decoded to pixels, so no quality is lost.
Result<std::vector<uint8_t>> lossless_crop(std::span<const uint8_t> jpeg, uint32_t x, uint32_t y,
                                           uint32_t width, uint32_t height,
                                           const std::string& transform_prefix) {
  TjHandle transformer(TjHandle::Kind::Transform);
  if (!transformer) return turbojpeg_error(nullptr);
  // The transform holds the coefficients of the whole source, whatever the
  // cut: a header announcing more than memory allows is refused here.
  auto header = read_jpeg_header(transformer.get(), jpeg);
  if (!header) return make_error(transform_prefix + header.message());
  if (auto budget = check_decode_budget(uint32_t(header->width), uint32_t(header->height), 3); !budget)
    return budget.error();
  tjtransform t;
  // Zeroing leaves the custom filter and its data null, so the transform applies no callback.
  std::memset(&t, 0, sizeof t);
  t.r.x = int(x);
  t.r.y = int(y);
  t.r.w = int(width);
  t.r.h = int(height);
  t.op = TJXOP_NONE;
  t.options = TJXOPT_CROP;
  // A null pointer tells TurboJPEG to allocate the output. It must be released with tjFree, on the
  // failure path as well.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  if (tjTransform(transformer.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &out, &out_size,
                  &t, 0) != 0) {
    if (out) tjFree(out);
    return make_error(transform_prefix + turbojpeg_error_text(transformer.get()));
  }
  // The copy gives the caller an ordinary vector, so TurboJPEG's buffer can be released here.
  std::vector<uint8_t> cut(out, out + out_size);
  tjFree(out);
  return cut;
}

}  // namespace zv::image_utils
