#pragma once

// The photo a retouch works on, decoded the same way for the preview and the
// export: by content (not by name), within a 512 MiB decode cap checked from
// the header, JPEG colours converted to sRGB from their embedded profile,
// upright from EXIF, reduced to a longest side with Lanczos3, then taken
// into the working space. Camera RAW files are developed instead.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/raw/raw_samples.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::image_utils {

// Decoded pixels (width × height × 3 bytes, 8-bit RGB) a retouch may decode.
inline constexpr uint64_t kRetouchDecodeLimitBytes = 512ull << 20;

struct RetouchSource {
  WorkingRgb working;  // linear ProPhoto
  Rgb8Image rgb8;      // the same pixels in 8-bit sRGB
  uint32_t decoded_width = 0, decoded_height = 0;  // upright, before the reduction
  bool reduced = false;
  bool raw = false;
  // Without `working`, a RAW at full size: the development's own samples.
  std::optional<RawSamples> raw_samples;
  // A second copy of the pictures, made in the decode's own pass where that
  // costs less than copying afterwards (a reduced RAW for a preview): for a
  // cache that keeps the decode while the session takes this one.
  std::shared_ptr<RetouchSource> copy;
  // `rgb8` as RGBA after kRawRgbaFront free bytes, where the decode made it
  // in its own pass (a reduced RAW for a preview); else empty.
  std::vector<uint8_t> rgba;
};

// (width, height) scaled by max_side / longer side in f32, each truncated
// toward zero but never below 1; unchanged when max_side is 0 or the longer
// side already fits. Sizes are never enlarged.
std::pair<uint32_t, uint32_t> scale_to_long_side(uint32_t width, uint32_t height, uint32_t max_side);

// The two error forms of a retouch decode, as the application shows them.
Error read_image_error(const std::string& path, const std::string& io_error);      // "无法读取图像 <path>: …"
Error load_image_error(const std::string& path, const std::string& codec_error);  // "无法加载图像 <path>: …"

// max_side 0 keeps the full size. Errors: "无法读取图像 <path>: <os text>"
// when the file cannot be read; "无法加载图像 <path>: <codec text>" when its
// content is not a known picture, needs more than the cap ("解码需要 N 字节，
// 超过上限 536870912 字节") or fails to decode; for RAW those of
// raw_to_working_rgb. Logs "[session] EXIF orientation=<n> 已应用" when it
// turns the picture.
// Without `working`, `working` stays empty: a caller too short of memory
// for both makes it a band at a time from `rgb8` (the same pixels) or, for
// a RAW kept at its size, from `raw_samples` (a reduced RAW gives only
// `rgb8`, its 16 bits rounded).
Result<RetouchSource> decode_retouch_source(const std::string& path, uint32_t max_side, bool working = true);

// The same source for a preview: a JPEG that the preview needs at a quarter
// of its side or less is decoded at TurboJPEG's reduced scale and then
// resampled to the same size (a fraction of the full decode's time, for a
// first render that must come quickly); anything else, or a reduced decode
// that fails, as decode_retouch_source. A reduced camera RAW comes with its
// `copy`. A set `stop` ends a reduced camera RAW's development at LibRaw's
// next stage, as a failure.
Result<RetouchSource> decode_retouch_preview_source(const std::string& path, uint32_t max_side,
                                                    const std::atomic<bool>* stop = nullptr);

}  // namespace zv::image_utils
