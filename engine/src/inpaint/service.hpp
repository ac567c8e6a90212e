#pragma once

// The bridge operations of inpainting: a photo inpainted at full size into
// a file (45), at preview size as packed pixels (46), and pixels the
// application holds written as a JPEG (47).

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/arg_bytes.hpp"
#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "inpaint/stroke_mask.hpp"

namespace zv::inpaint {

inline constexpr const char* kInpaintCompletedText = "Inpaint completed";
inline constexpr const char* kSavedText = "Saved";

// 4:4:4 JPEG (a ".png" name gets a PNG); "无法保存图像 <path>: …" when the
// file cannot be written.
Status write_inpaint_output(const Rgb8Image& image, const std::string& output_path, uint32_t quality);

// Operation 45.
Result<std::string> inpaint_image(const std::string& image_path, const std::vector<InpaintStroke>& strokes,
                                  const std::string& output_path, uint32_t quality);
// Operation 46: PackedRgba at the work size.
Result<std::vector<uint8_t>> inpaint_preview(const std::string& image_path, const std::vector<InpaintStroke>& strokes);
// Operation 47: the first width × height × 4 bytes as RGBA rows, alpha dropped.
Result<std::string> save_preview_rgba(bridge::ArgBytes pixels, uint32_t width, uint32_t height,
                                      const std::string& output_path, uint32_t quality);

}  // namespace zv::inpaint
