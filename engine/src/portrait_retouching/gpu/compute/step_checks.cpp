/*
 * Builds the errors that GPU steps return when a kernel is missing, a buffer is too large or a
 * plane has the wrong shape, each kind with its own error code.
 */
#include "portrait_retouching/gpu/compute/step_checks.hpp"

// Out of line: GCC 12 misreads these message concatenations as overreads
// once they are inlined into the GPU steps' lambdas.

namespace zv::gpu {

Error unavailable_error(std::string_view name) {
  return make_error(std::string(name) + " 不可用", "gpu_kernel_unavailable");
}

Status check_storage_size(uint64_t bytes, uint64_t limit, std::string message) {
  if (bytes > limit) return make_error(std::move(message), "gpu_size");
  return ok_status();
}

Status check_plane_shape(std::string_view step, uint64_t length, uint32_t width, uint32_t height,
                         uint32_t channels) {
  // Tested before the length, because an empty buffer for a 0 × 0 image would satisfy 0 == 0
  // below.
  if (width == 0 || height == 0) {
    return make_error(std::string(step) + ": 图像尺寸为 0 (" + std::to_string(width) + "x" +
                          std::to_string(height) + ")",
                      "gpu_shape");
  }
  // Widening the first factor makes the whole product 64-bit: 40000 × 40000 × 3 is 4.8 billion,
  // beyond 32 bits.
  const uint64_t expected = uint64_t(width) * height * channels;
  if (length != expected) {
    return make_error(std::string(step) + ": 数据长度 " + std::to_string(length) + " 不等于 " +
                          std::to_string(expected),
                      "gpu_shape");
  }
  return ok_status();
}

}  // namespace zv::gpu
