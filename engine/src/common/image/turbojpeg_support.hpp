#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace zv::image_utils {

// Owns one TurboJPEG instance; destroyed on every path.
class TjHandle {
 public:
  enum class Kind { Decompress, Compress, Transform };
  explicit TjHandle(Kind kind);
  ~TjHandle();
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;

  tjhandle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  tjhandle handle_ = nullptr;
};

// "TurboJPEG error: " + libjpeg-turbo's message for the handle's last call
// (or the global message when there is no handle).
std::string turbojpeg_error_text(tjhandle handle);
Error turbojpeg_error(tjhandle handle);

struct JpegHeader {
  int width = 0;
  int height = 0;
  int subsampling = -1;  // TJSAMP_*, -1 when unknown
  int colorspace = 0;
};

// Reads the frame header. A lossless JPEG never gets here: TurboJPEG 2.1
// cannot parse SOF3 and reports the error.
Result<JpegHeader> read_jpeg_header(tjhandle handle, std::span<const uint8_t> jpeg);

// Decompresses to 8-bit RGB into a buffer of width x height x 3 (a CMYK or
// YCCK frame through jpeg_cmyk's conversion to sRGB),
// letting TurboJPEG pick the scale that yields exactly that size. Warnings
// about trailing junk are tolerated; a truncated stream is an error.
// `what` prefixes a failed decompression's text ("" for the bare text).
Result<std::vector<uint8_t>> decompress_rgb(tjhandle handle, std::span<const uint8_t> jpeg, int width,
                                            int height, const std::string& what = {});

// True when a start-of-frame marker of the lossless process (SOF3, 7, 11, 15)
// appears before the first scan.
bool jpeg_is_lossless(std::span<const uint8_t> jpeg);

// MCU size (width, height) of a TurboJPEG subsampling; none when unknown.
std::optional<std::pair<uint32_t, uint32_t>> mcu_size(int subsampling);

// Decoded size of a side at scale 1/d.
inline uint32_t scaled_side(uint32_t side, uint32_t d) { return (side + d - 1) / d; }

// Losslessly cuts an MCU-aligned rectangle out of a JPEG. Errors carry the
// TurboJPEG text; `transform_prefix` prefixes a failed transform. A source
// too large for the decode budget is refused before the transform runs.
Result<std::vector<uint8_t>> lossless_crop(std::span<const uint8_t> jpeg, uint32_t x, uint32_t y,
                                           uint32_t width, uint32_t height,
                                           const std::string& transform_prefix);

}  // namespace zv::image_utils
