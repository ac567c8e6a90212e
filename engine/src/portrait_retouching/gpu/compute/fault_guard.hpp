#pragma once

// The GPU fault guard. A step runs its whole body, context lock included,
// inside run_gpu_guarded: a fault raised anywhere in it (a GpuFault of the
// layer, an allocation failure, any exception) becomes the step's error
// "GPU panic: <message>". The fault has already unwound through the context
// lock, which marks it faulted, so later steps fail with
// "获取 GPU 上下文锁失败" and their callers stay on the CPU.

#include <exception>
#include <string>
#include <type_traits>

#include "common/result.hpp"

namespace zv::gpu::ops {

// "GPU panic: " + the fault's message, or "unknown" when it carries none.
Error gpu_panic_error(std::exception_ptr fault);

template <typename Body>
auto run_gpu_guarded(Body&& body) -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    return gpu_panic_error(std::current_exception());
  }
}

}  // namespace zv::gpu::ops
