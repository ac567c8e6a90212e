#pragma once

// The benchmarks time the GPU kernels on whatever device the machine has;
// on a machine without a graphics driver that is the software device, which
// the program itself never takes (see gpu_adapter.hpp).

#include <cstdlib>

#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::bench {

// Installs the process's context, taking the software device when forced
// by the environment or when nothing else is found. True when installed.
inline bool init_benchmark_gpu_context() {
  if (zv::gpu::init_gpu_context()) return true;
  ::setenv(zv::gpu::kForceFallbackAdapterEnv, "1", 1);
  return zv::gpu::init_gpu_context();
}

}  // namespace zv::bench
