#pragma once

// One built ONNX Runtime session with the provider it runs on and the names
// of its inputs and outputs. Runs report ONNX Runtime's errors as values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "common/inference/ep_kind.hpp"
#include "common/result.hpp"

namespace zv {

struct FloatTensor {
  std::vector<int64_t> shape;
  std::vector<float> data;
};

class OnnxSession {
 public:
  OnnxSession(std::unique_ptr<Ort::Session> session, EpKind ep, int intra_threads);

  EpKind ep() const { return ep_; }
  int intra_threads() const { return intra_threads_; }
  const std::vector<std::string>& input_names() const { return input_names_; }
  const std::vector<std::string>& output_names() const { return output_names_; }
  Ort::Session& ort() { return *session_; }

  // Runs with the given inputs (in input order) and fetches every output.
  Result<std::vector<Ort::Value>> run(std::vector<Ort::Value>& inputs);
  // Float tensors in, float tensors out (in output order).
  Result<std::vector<FloatTensor>> run_f32(const std::vector<FloatTensor>& inputs);
  // The same into `outputs`, whose buffers are reused from run to run.
  Status run_f32_into(const std::vector<FloatTensor>& inputs, std::vector<FloatTensor>& outputs);
  // A text of the model's custom metadata, empty when absent.
  std::string metadata(const std::string& key);

 private:
  std::unique_ptr<Ort::Session> session_;
  EpKind ep_;
  int intra_threads_;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
  std::vector<const char*> input_ptrs_, output_ptrs_;  // into the names above
};

}  // namespace zv
