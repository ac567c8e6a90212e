#pragma once

// Pixels carried from a file's embedded ICC profile to sRGB, the one
// colour space the engine works in. A profile that is sRGB in all but name
// (same colourants, white and curves) is recognised and skipped, since most
// camera files carry one; other transforms run in rows on the engine's
// data-parallel pool. A profile Little CMS cannot read or cannot build a
// transform from leaves the pixels as they are and is logged: a photo with
// a broken profile still opens.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace zv::icc_color {

inline constexpr const char* kLogTarget = "zorvik_ai_native::common::icc_color";

// Owners of Little CMS handles (cmsHPROFILE, cmsHTRANSFORM).
struct ProfileCloser {
  void operator()(void* profile) const;
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;
struct TransformDeleter {
  void operator()(void* transform) const;
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

// body(first_row, end_row) over `height` rows of `width` pixels on the
// engine's data-parallel pool, in tasks large enough to outweigh their
// hand-off. One Little CMS transform made with cmsFLAGS_NOCACHE may serve
// every task.
void parallel_pixel_rows(uint32_t width, uint32_t height, const std::function<void(size_t, size_t)>& body);

enum class PackedPixels : uint8_t { Rgb8, Rgba8, Rgb16, Rgba16 };

enum class IccOutcome : uint8_t {
  Converted,     // pixels now sRGB
  AlreadySrgb,   // the profile is sRGB's; pixels untouched
  NotRgb,        // a grey or CMYK profile over RGB pixels; untouched
  Refused,       // unreadable profile or no transform; untouched, logged
};

// Converts `height` rows of `row_bytes` bytes at `pixels` (host-order
// samples; alpha kept) from the profile in `icc` to sRGB, perceptual
// intent. `what` names the file kind in the log line ("PNG", "TIFF", …).
IccOutcome convert_to_srgb(std::span<const uint8_t> icc, uint8_t* pixels, uint32_t width, uint32_t height,
                           size_t row_bytes, PackedPixels layout, std::string_view what);

// The same from an opened Little CMS profile (cmsHPROFILE), not closed here.
IccOutcome convert_profile_to_srgb(void* profile, uint8_t* pixels, uint32_t width, uint32_t height,
                                   size_t row_bytes, PackedPixels layout, std::string_view what);

// Whether the profile (cmsHPROFILE) is a matrix-and-curves RGB profile equal
// to sRGB within half a step of 8-bit output.
bool is_srgb_equivalent(void* profile);

}  // namespace zv::icc_color
