#pragma once

// The two bridge operations of face restoration: a photo file restored into
// a PNG or JPEG file (the source's EXIF copied into a JPEG), and a photo
// restored, optionally shrunk first, as packed pixels for display.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::face_restoration {

inline constexpr const char* kRestorationCompletedText = "Face restoration completed";
inline constexpr const char* kRestorationModelMissingText = "人脸修复模型未加载";
inline constexpr const char* kDetectionModelMissingText = "人脸检测模型未加载，请先在启动页完成加载";

// The box a preview shrinks into (Lanczos3, aspect kept): none when n is
// absent or 0 or both sides are at most n.
std::optional<std::pair<uint32_t, uint32_t>> preview_shrink_size(uint32_t width, uint32_t height,
                                                                 std::optional<uint32_t> max_dimension);

// "png" for a lower-case png extension; otherwise the lower-case extension,
// "jpg" when there is none.
std::string restoration_format_key(const std::string& output_path);

// Operation 109.
Result<std::string> restore_face_image(const std::string& input_path, const std::string& output_path,
                                       bool center_face_only, bool use_parse, uint32_t quality, float fidelity);

// Operation 110: PackedRgba of the restored picture.
Result<std::vector<uint8_t>> restore_face_preview(const std::string& input_path, bool center_face_only,
                                                  bool use_parse, float fidelity,
                                                  std::optional<uint32_t> max_dimension);

}  // namespace zv::face_restoration
