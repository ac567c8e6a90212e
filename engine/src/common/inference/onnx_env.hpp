#pragma once

#include <onnxruntime_cxx_api.h>

namespace zv::onnx_runtime {

// The process's one ONNX Runtime environment, created on first use, with
// the thread pool that every session runs on. Throws what the runtime
// throws when it cannot start (a thread that cannot be made); a later call
// tries again.
Ort::Env& env();

}  // namespace zv::onnx_runtime
