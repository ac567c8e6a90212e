#pragma once

// The benchmarks time the GPU kernels on whatever device the machine has;
// on a machine without a graphics driver that is the software device, which
// the program itself never takes (see gpu_adapter.hpp).

#include <cstdlib>
#include <memory>

#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::bench {

// Installs the process's context, taking the software device when forced
// by the environment or when nothing else is found. True when installed.
inline bool init_benchmark_gpu_context() {
  if (zv::gpu::init_gpu_context()) return true;
  ::setenv(zv::gpu::kForceFallbackAdapterEnv, "1", 1);
  return zv::gpu::init_gpu_context();
}

// A context of the benchmark's own on `backend`, on the software device
// when no other is found; nullptr when there is none at all.
inline std::shared_ptr<zv::gpu::GpuContext> create_benchmark_gpu_context(zv::gpu::GpuBackend backend) {
  auto ctx = zv::gpu::create_gpu_context(backend);
  if (!ctx.ok()) {
    zv::gpu::GpuContextOptions software;
    software.force_fallback_adapter = true;
    ctx = zv::gpu::create_gpu_context(backend, software);
  }
  return ctx.ok() ? std::shared_ptr<zv::gpu::GpuContext>(*ctx) : nullptr;
}

}  // namespace zv::bench
