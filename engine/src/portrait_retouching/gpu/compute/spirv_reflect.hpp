#pragma once

// Just enough SPIR-V reading to check a kernel before the driver sees it:
// the module is well formed, has a GLCompute entry point "main" with its
// workgroup size, and declares these buffer bindings. Drivers are not
// required to survive malformed modules or layouts that disagree with the
// shader, so both are refused here.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace zv::gpu {

enum class BindingKind { StorageReadOnly, StorageReadWrite, Uniform };

struct SpirvBinding {
  uint32_t set = 0;
  uint32_t binding = 0;
  BindingKind kind = BindingKind::StorageReadOnly;
};

struct SpirvModuleInfo {
  uint32_t local_size[3] = {0, 0, 0};
  std::vector<SpirvBinding> bindings;  // sorted by set, then binding
};

// Errors name what is wrong ("SPIR-V 魔数无效", "缺少 GLCompute 入口 main", …).
Result<SpirvModuleInfo> reflect_spirv(std::span<const uint32_t> words);

}  // namespace zv::gpu
