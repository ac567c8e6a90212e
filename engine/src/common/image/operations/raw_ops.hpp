#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace zv::image_ops {

// The preview JPEG the camera stored in the RAW file; a developed 512-pixel
// preview when none is usable. Errors: "非相机 RAW 路径: …", the size guard's
// texts, "RAW 打开失败 …", and the fallback development's.
Result<std::vector<uint8_t>> extract_camera_raw_embedded_jpeg(const std::string& path);

// decode_camera_raw_preview_jpeg with the arguments unchanged.
Result<std::vector<uint8_t>> decode_camera_raw_preview(const std::string& path, uint32_t max_side,
                                                       uint8_t quality, int32_t preview_color_space);

// develop_raw_to_jpeg_file: the developed width and height.
Result<std::pair<uint32_t, uint32_t>> develop_camera_raw(const std::string& raw_path, const std::string& jpeg_path,
                                                         uint8_t quality);

}  // namespace zv::image_ops
