/*
 * Tells the scale from the end of the key, with backslashes read as slashes, so leading folders do
 * not matter and any other name is an error.
 */
#include "common/inference/super_resolution_key.hpp"

#include <string>

namespace zv::super_resolution {

Result<uint8_t> sr_scale_from_model_key(std::string_view relative_key) {
  std::string key(relative_key);
  for (auto& c : key) {
    if (c == '\\') c = '/';
  }
  auto ends_with = [&](std::string_view tail) {
    // The size check keeps the subtraction from wrapping on short keys.
    return key.size() >= tail.size() && std::string_view(key).substr(key.size() - tail.size()) == tail;
  };
  if (ends_with("real_esrgan/RealESRGAN_x4.onnx")) return uint8_t{1};
  if (ends_with("real_esrgan/RealESRGAN_x2.onnx")) return uint8_t{0};
  return make_error("relative_key 须为 real_esrgan/RealESRGAN_x2.onnx 或 RealESRGAN_x4.onnx，实际 " + key);
}

}  // namespace zv::super_resolution
