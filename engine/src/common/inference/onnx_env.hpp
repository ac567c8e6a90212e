#pragma once

#include <onnxruntime_cxx_api.h>

namespace zv::onnx_runtime {

// The process's one ONNX Runtime environment, created on first use.
Ort::Env& env();

}  // namespace zv::onnx_runtime
