/*
 * Wraps a built session so that callers pass tensors in order and get errors back as values. The
 * float calls build on one another: run_f32 fills a fresh vector through run_f32_into, which wraps
 * the inputs, hands them to run and copies the results out.
 */
#include "common/inference/onnx_session.hpp"

#include "common/inference/execution_provider.hpp"

namespace zv {

OnnxSession::OnnxSession(std::unique_ptr<Ort::Session> session, EpKind ep, int intra_threads)
    : session_(std::move(session)), ep_(ep), intra_threads_(intra_threads) {
  Ort::AllocatorWithDefaultOptions alloc;
  for (size_t i = 0; i < session_->GetInputCount(); ++i) {
    input_names_.emplace_back(session_->GetInputNameAllocated(i, alloc).get());
  }
  for (size_t i = 0; i < session_->GetOutputCount(); ++i) {
    output_names_.emplace_back(session_->GetOutputNameAllocated(i, alloc).get());
  }
  // The pointers are taken only once both name lists are complete, because a growing vector moves
  // its strings and would leave earlier pointers dangling.
  for (const auto& n : input_names_) input_ptrs_.push_back(n.c_str());
  for (const auto& n : output_names_) output_ptrs_.push_back(n.c_str());
}

Result<std::vector<Ort::Value>> OnnxSession::run(std::vector<Ort::Value>& inputs) {
  // Only GPU sessions ask the backend first, and its refusal ends the run before the inputs are
  // looked at.
  if (ep_ != EpKind::Cpu) {
    Status gate = onnx_runtime::gpu_provider_backend()->before_run(ep_);
    if (!gate.ok()) return gate.error();
  }
  // Run reads as many input names as it is told there are inputs, so a longer list would read past
  // the name pointers.
  if (inputs.size() != input_names_.size()) {
    return make_error("输入数量不匹配: 需要 " + std::to_string(input_names_.size()) + "，实际 " +
                      std::to_string(inputs.size()));
  }
  try {
    return session_->Run(Ort::RunOptions{nullptr}, input_ptrs_.data(), inputs.data(), inputs.size(),
                         output_ptrs_.data(), output_ptrs_.size());
  } catch (const std::exception& e) {
    return make_error(e.what());
  }
}

Result<std::vector<FloatTensor>> OnnxSession::run_f32(const std::vector<FloatTensor>& inputs) {
  std::vector<FloatTensor> result;
  if (Status s = run_f32_into(inputs, result); !s.ok()) return s.error();
  return result;
}

Status OnnxSession::run_f32_into(const std::vector<FloatTensor>& inputs, std::vector<FloatTensor>& outputs) {
  auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::vector<Ort::Value> values;
  try {
    for (const auto& t : inputs) {
      // The value borrows the caller's buffer without copying, so the inputs must stay alive and
      // unchanged until the run ends. The cast only satisfies the signature.
      values.push_back(Ort::Value::CreateTensor<float>(memory, const_cast<float*>(t.data.data()), t.data.size(),
                                                       t.shape.data(), t.shape.size()));
    }
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
  auto out = run(values);
  if (!out.ok()) return out.error();
  try {
    // Reached only after a successful run, so a failed one leaves the caller's outputs untouched.
    // A non-float output found later returns an error with the earlier entries already
    // overwritten.
    outputs.resize(out->size());
    for (std::size_t i = 0; i < out->size(); ++i) {
      auto info = (*out)[i].GetTensorTypeAndShapeInfo();
      if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return make_error("模型输出格式错误: 非 float 张量");
      outputs[i].shape = info.GetShape();
      const float* p = (*out)[i].GetTensorData<float>();
      // The copy is needed because the runtime's values are freed on return; assign keeps a buffer
      // that is already large enough.
      outputs[i].data.assign(p, p + info.GetElementCount());
    }
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
  return ok_status();
}

// A failed lookup gives the same empty text as an absent key, so callers cannot tell the two
// apart.
std::string OnnxSession::metadata(const std::string& key) {
  try {
    Ort::AllocatorWithDefaultOptions alloc;
    auto meta = session_->GetModelMetadata();
    auto value = meta.LookupCustomMetadataMapAllocated(key.c_str(), alloc);
    return value ? std::string(value.get()) : std::string();
  } catch (const Ort::Exception&) {
    return {};
  }
}

}  // namespace zv
