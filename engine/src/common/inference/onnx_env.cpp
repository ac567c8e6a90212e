#include "common/inference/onnx_env.hpp"

namespace zv::onnx_runtime {

Ort::Env& env() {
  static Ort::Env instance(ORT_LOGGING_LEVEL_ERROR, "zorvik_ai_native");
  return instance;
}

}  // namespace zv::onnx_runtime
