#pragma once

// The kernel table: every compute kernel of the engine with its bindings, in
// the order the context builds them, and the fields and sets that hold them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "portrait_retouching/gpu/compute/kernel_sources.hpp"
#include "portrait_retouching/gpu/compute/spirv_reflect.hpp"

namespace zv::gpu {

struct GpuContext;

struct KernelRow {
  std::string_view label;
  std::string_view source;  // kernel code to build from (cg_blur_* reuse box_blur_*)
  std::array<BindingKind, 7> binding_array{};
  uint8_t binding_count = 0;

  std::span<const BindingKind> bindings() const { return {binding_array.data(), binding_count}; }
};

// All 41 rows, in the order of building.
std::span<const KernelRow> kernel_table();
const KernelRow* find_kernel_row(std::string_view label);

// Builds every row into `context` (device already set). Singles stand alone;
// a set stops at its first failure and is then absent as a whole.
void build_all_pipelines(GpuContext& context, const SpirvLookup& spirv);

// "[gpu] 管线可用: stage_b=true srgb01_pp=false … teeth_eyes=false, max_storage_binding=N".
std::string availability_line(const GpuContext& context);

}  // namespace zv::gpu
