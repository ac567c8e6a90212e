#pragma once

// A protection mask for a kernel: its values, or one zero word when there is
// none, since every binding needs a buffer.

#include <span>
#include <string_view>

#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"
#include "portrait_retouching/gpu/compute/gpu_device.hpp"

namespace zv::gpu::ops {

inline GpuBuffer upload_mask_or_dummy(GpuDevice& device, std::span<const float> mask, std::string_view label,
                                      std::string_view dummy_label) {
  if (mask.empty()) {
    const float zero = 0.0f;
    GpuBuffer dummy = device.create_buffer(BufferKind::Input, 4, dummy_label);
    device.write_buffer(dummy, &zero, 4);
    return dummy;
  }
  GpuBuffer buffer = device.create_buffer(BufferKind::Input, mask.size_bytes(), label);
  device.write_buffer(buffer, mask);
  return buffer;
}

}  // namespace zv::gpu::ops
