#pragma once

// Long strips: photos stacked top to bottom or side by side on a solid
// background with a border, gaps and an optional soft shadow, all sized from
// one base length, and encoded as one JPEG.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::long_jigsaw_export {

inline constexpr const char* kLogTarget = "zorvik_ai_native::common::long_jigsaw_export";
// A canvas beyond this many pixels is refused before it is allocated (three
// bytes each).
inline constexpr uint64_t kMaxCanvasPixels = 1'000'000'000;
// The progress item of a photo left out: current is its 1-based place in
// the request, the message why.
inline constexpr const char* kSkippedStage = "jigsaw_export_skipped";

struct Size {
  uint32_t width = 1;
  uint32_t height = 1;
};

struct Layout {
  std::vector<Size> photos;  // target size of each photo, in item order
  uint32_t border_pixels = 0;
  uint32_t spacing_pixels = 0;
  uint32_t inner = 1;  // common cross size
  uint32_t canvas_width = 0;
  uint32_t canvas_height = 0;
};

// `vertical`: photos top to bottom, base = canvas width.
Layout compute_layout(const std::vector<Size>& sizes, bool vertical, float border, float spacing, uint32_t base);

struct Shadow {
  float s = 0;  // strength in pixels; no shadow when 0
  uint16_t key = 1;
  int32_t a = 0, b = 0, a2 = 0, b2 = 0;
  float sigma1 = 0.1f, sigma2 = 0.1f;
  int32_t r = 0, origin = 0, margin = 0;
};
Shadow shadow_parameters(float shadow, uint32_t base);

// An 8-bit gray shadow of a w × h photo whose top-left corner lies at
// (origin, origin); the box covers values of 2 and more (all 0 when none).
struct ShadowMask {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> gray;
  int32_t origin = 0;
  int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};
ShadowMask build_shadow_mask(uint32_t w, uint32_t h, const Shadow& p);

struct Request {
  std::vector<bridge::LongJigsawExportItem> items;
  int32_t mode = 1;  // 1 vertical, anything else horizontal
  float border = 0, spacing = 0, shadow = 0;
  int32_t background_argb = -1;
  std::optional<uint32_t> target_base;
  uint8_t quality = 95;
  bool subsample = true;
};

// Progress after each placed photo: (placed so far, total).
using PlacedFn = std::function<void(uint64_t placed, uint64_t total)>;

// A photo left out because it could not be read: its place in the request,
// its path and why (image_ops::unreadable_photo_reason).
using SkippedFn = std::function<void(size_t item, const std::string& path, const std::string& reason)>;

// The JPEG bytes of the photos that can be read; a failure when none can or
// the strip cannot be made.
Result<std::vector<uint8_t>> export_jpeg(const Request& request, const PlacedFn& placed,
                                         const SkippedFn& skipped = {});

// Exports into the process-wide slot, which is emptied first, so a failed
// run leaves no earlier picture to be taken as its own.
Status export_into_slot(const Request& request, const PlacedFn& placed, const SkippedFn& skipped = {});
// Takes the slot's JPEG once; "no long jigsaw export result available".
Result<std::vector<uint8_t>> take_result();

}  // namespace zv::long_jigsaw_export
