#pragma once

// SPIR-V of the engine's kernels, compiled from the *.comp files by glslc at
// build time and embedded in the library (see engine/shaders.cmake). A kernel
// is found by its file's stem: "box_blur_h" for box_blur_h.comp.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace zv::gpu {

// Empty when no kernel of that name was embedded.
std::span<const uint32_t> embedded_kernel_spirv(std::string_view source);
std::vector<std::string_view> embedded_kernel_names();

// Where the context takes kernel code from; tests substitute their own.
using SpirvLookup = std::function<std::span<const uint32_t>(std::string_view source)>;

}  // namespace zv::gpu
