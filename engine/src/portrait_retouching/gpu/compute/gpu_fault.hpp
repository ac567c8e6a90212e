#pragma once

// Faults of the GPU layer. A failed create, an allocation the device refuses,
// a rejected dispatch or submission and a lost device are raised as GpuFault,
// the way a validation error of the compute layer unwinds out of the call.
// GPU steps catch them in their fault guard (fault_guard.hpp); unwinding
// through the context lock marks the lock faulted (gpu_context.hpp).

#include <vulkan/vulkan.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace zv::gpu {

class GpuFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "VK_ERROR_DEVICE_LOST" and the like, or the number when unknown.
std::string vk_result_text(VkResult result);

// A zeroed Vulkan info struct with its type tag set.
template <typename T>
T vk_struct(VkStructureType type) {
  T value{};
  value.sType = type;
  return value;
}

[[noreturn]] void raise_fault(std::string message);

// Raises "<what>: <result>" unless the result is VK_SUCCESS.
void check_vk(VkResult result, std::string_view what);

}  // namespace zv::gpu
