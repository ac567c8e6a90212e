#pragma once

// The resolution an exported ID photo declares, so that it prints at the
// millimetres of its photo size whatever its pixel count: JPEG files carry
// it in their JFIF header and in EXIF, PNG files in their pHYs chunk.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.hpp"

namespace zv::portrait_matting {

// A printed size in millimetres; used only with both sides positive.
struct PrintSize {
  std::optional<float> width_mm, height_mm;
};

struct PrintDpi {
  uint16_t x = 0, y = 0;
  bool operator==(const PrintDpi&) const = default;
};

// pixels / (mm / 25.4) rounded on each axis, within 1..65535; none unless
// both sides and both lengths are positive and finite.
std::optional<PrintDpi> print_dpi(uint32_t width_px, uint32_t height_px, const PrintSize& size);

// JPEG bytes with the JFIF density set and, right after the JFIF header,
// an EXIF block holding XResolution, YResolution and ResolutionUnit
// (inches); for the encoder's output, which has no EXIF of its own. Errors:
// the JFIF patch's, "EXIF 分辨率编码失败".
Result<std::vector<uint8_t>> stamp_jpeg_dpi(std::vector<uint8_t> jpeg, PrintDpi dpi);

// PNG bytes with a pHYs chunk (pixels per metre) right after IHDR.
// Errors: "无效的 PNG 数据" when the bytes do not start with a signature
// and an IHDR chunk.
Result<std::vector<uint8_t>> stamp_png_dpi(std::vector<uint8_t> png, PrintDpi dpi);

}  // namespace zv::portrait_matting
