#pragma once

// Tagged user texts of model-load and inference failures. The application
// parses the layout, so it is fixed to the character:
//   [CODE:cause=<cause>:model=<id>] <hint>|detail=<detail>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/inference/ep_kind.hpp"
#include "common/result.hpp"

namespace zv::ai_engine_error {

inline constexpr std::string_view kModelLoadFailed = "AI_ENGINE_MODEL_LOAD_FAILED";
inline constexpr std::string_view kInferenceFailed = "AI_ENGINE_INFERENCE_FAILED";
inline constexpr size_t kDetailLimit = 480;

enum class LoadFailureCause : uint8_t { Oom, MissingFile, CorruptModel, GpuEp, OnnxRuntime, Unknown };
enum class InferenceFailureCause : uint8_t { Panic, Oom, ImageInput, ModelOutput, GpuEp, OnnxRuntime, Unknown };

std::string_view cause_name(LoadFailureCause cause);
std::string_view cause_name(InferenceFailureCause cause);

struct LoadClass {
  LoadFailureCause cause;
  std::string_view hint;
};
struct InferenceClass {
  InferenceFailureCause cause;
  std::string_view hint;
};
LoadClass classify_load(std::string_view message, bool after_cpu_fallback);
InferenceClass classify_inference(std::string_view message, bool ran_on_cpu, bool after_cpu_fallback);

// Keyword tests. ASCII keywords match whole words only (letters, digits and
// "_" make up a word), so "ort" is not found in "report"; Chinese keywords
// match anywhere.
bool is_missing_model_file(std::string_view text);
bool is_out_of_memory(std::string_view text);
bool is_corrupt_model(std::string_view text);
bool is_gpu_provider_failure(std::string_view text);
bool is_onnx_runtime_failure(std::string_view text);
bool is_image_input_failure(std::string_view text);
bool is_model_output_failure(std::string_view text);
bool is_caught_fault(std::string_view text);

// A GPU inference failure that another provider would not cure.
bool is_input_or_resource_failure(std::string_view text);
// False for a missing file or a corrupt model: no other provider helps.
bool should_try_next_provider(const Error& error);
// The text already carries one of the two codes.
bool carries_code(std::string_view text);

std::string truncate_detail(std::string_view text);

// Each logs one error line and returns the tagged error; the error's code is
// the tag's code.
Error model_load_failed(std::string_view model_id, const Error& error, bool after_cpu_fallback, EpKind provider);
Error model_load_failed_text(std::string_view model_id, std::string_view detail, bool after_cpu_fallback);
Error inference_failed(std::string_view model_id, const Error& error, bool ran_on_cpu, bool after_cpu_fallback);

}  // namespace zv::ai_engine_error
