#pragma once

// Checks every GPU step makes before it creates a buffer. Sizes are computed
// in 64 bits so a large image cannot wrap around a 32-bit product and slip
// past the storage limit.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::gpu {

// "<name> 不可用": the kernel or set the step needs did not build.
inline Error unavailable_error(std::string_view name) {
  return make_error(std::string(name) + " 不可用", "gpu_kernel_unavailable");
}

// A buffer of exactly `limit` bytes is allowed; one byte more fails with
// `message`, the step's own size text.
inline Status check_storage_size(uint64_t bytes, uint64_t limit, std::string message) {
  if (bytes > limit) return make_error(std::move(message), "gpu_size");
  return ok_status();
}

// Refuses empty images and buffers whose length is not width × height ×
// channels, before any GPU work. `step` prefixes the message.
inline Status check_plane_shape(std::string_view step, uint64_t length, uint32_t width, uint32_t height,
                                uint32_t channels) {
  if (width == 0 || height == 0)
    return make_error(std::string(step) + ": 图像尺寸为 0 (" + std::to_string(width) + "x" +
                          std::to_string(height) + ")",
                      "gpu_shape");
  const uint64_t expected = uint64_t(width) * height * channels;
  if (length != expected)
    return make_error(std::string(step) + ": 数据长度 " + std::to_string(length) + " 不等于 " +
                          std::to_string(expected),
                      "gpu_shape");
  return ok_status();
}

}  // namespace zv::gpu
