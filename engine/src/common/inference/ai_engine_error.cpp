/*
 * Turns raw model loading and inference failures into tagged errors carrying a cause and a hint
 * for the user. Keyword predicates examine the message, and the classify functions try them in a
 * fixed order where the first match wins. The chosen class then feeds both the log line and the
 * returned error, so the two agree. The predicates also answer callers directly, for example on
 * whether another provider is worth trying.
 */
#include "common/inference/ai_engine_error.hpp"

#include <initializer_list>
#include <vector>

#include "common/inference/error_text.hpp"
#include "common/log/log.hpp"

namespace zv::ai_engine_error {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::ai_engine_error";

// Every keyword of one entry must be found.
using Entry = std::vector<std::string_view>;

// Covers ASCII only. Bytes of UTF-8 Chinese text are not word characters, so an English keyword
// written directly against Chinese text still counts as a whole word.
bool is_word_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Matches whole words, but checks a side only if the keyword has a word character there. "oom" is
// not found in "room", while "len=" is found in "len=512". The key must not be empty, since
// front() and back() are read.
bool has_keyword(std::string_view text, std::string_view key) {
  const bool check_start = is_word_char(key.front());
  const bool check_end = is_word_char(key.back());
  // A rejected hit does not end the search: in "import ort" the "ort" inside "import" fails and
  // the later one matches.
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const bool start_ok = !check_start || at == 0 || !is_word_char(text[at - 1]);
    const size_t end = at + key.size();
    const bool end_ok = !check_end || end == text.size() || !is_word_char(text[end]);
    if (start_ok && end_ok) return true;
  }
  return false;
}

// An entry matches when all its keywords occur, in whatever order and at whatever distance; one
// matching entry is enough. An empty entry would match every text.
bool any(std::string_view text, std::initializer_list<Entry> entries) {
  for (const auto& entry : entries) {
    bool all = true;
    for (auto key : entry) all = all && has_keyword(text, key);
    if (all) return true;
  }
  return false;
}

// Changes ASCII letters only and leaves multi-byte characters intact. Keywords compared with its
// result must be written in lower case or they can never match.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

constexpr std::string_view kHintMissing = "模型文件不完整，请连接网络后重新启动应用；若仍失败，请重新安装应用";
constexpr std::string_view kHintOom = "内存不足，请关闭其他占用内存的程序后重试";
constexpr std::string_view kHintCorrupt = "AI 模型文件异常，请重新启动应用；若仍失败，请重新安装应用";
constexpr std::string_view kHintLoadGpuAfterCpu =
    "显卡加速加载失败，已自动切换 CPU 仍失败，请更新显卡驱动后重启应用；若仍失败，请重新安装应用";
constexpr std::string_view kHintLoadGpu = "显卡加速加载失败，请更新显卡驱动后重启应用；若仍失败，请重新安装应用";
// Used for both OnnxRuntime and Unknown, so only the cause in the tag tells those two apart.
constexpr std::string_view kHintLoadOther = "AI 模型加载失败，请重新启动应用；若仍失败，请重新安装应用";
constexpr std::string_view kHintPanic = "AI 处理时发生内部错误，请重试";
constexpr std::string_view kHintImage = "图片无法正常处理，请检查是否损坏、尺寸是否异常，或换一张图片重试";
constexpr std::string_view kHintOutput = "AI 识别结果异常，请重试；若仍失败可尝试换一张图片";
constexpr std::string_view kHintInferGpuAfter = "AI 加速异常且已自动切换仍失败，请在「性能设置」中关闭 GPU 加速后重试";
constexpr std::string_view kHintInferGpuCpu = "AI 推理失败，请在「性能设置」中关闭 GPU 加速后重试";
constexpr std::string_view kHintInferGpu = "显卡加速异常，请在「性能设置」中关闭 GPU 加速后重试";
constexpr std::string_view kHintInferOther = "AI 推理失败，请重试";

// Builds "[CODE:cause=oom:model=m1] hint|detail=text". Only the detail is shortened; the code,
// cause, model and hint are kept whole.
std::string tagged(std::string_view code, std::string_view cause, std::string_view model_id, std::string_view hint,
                   std::string_view message) {
  std::string out = "[";
  out.append(code).append(":cause=").append(cause).append(":model=").append(model_id).append("] ");
  out.append(hint).append("|detail=").append(truncate_detail(message));
  return out;
}

// provider appears in the log line only and has no influence on the cause or the hint.
Error load_error(std::string_view model_id, std::string_view message, bool after_cpu_fallback, EpKind provider) {
  const LoadClass c = classify_load(message, after_cpu_fallback);
  // The line is put together only if it will be logged, and it holds the full message, whereas the
  // returned error carries the shortened one.
  if (log::enabled(log::Level::Error, kTarget)) {
    std::string line = "[onnx] ";
    line.append(model_id).append(" 加载失败 cause=").append(cause_name(c.cause)).append(" ep=");
    line.append(ep_name(provider)).append("（用户提示: ").append(c.hint).append("）: ").append(message);
    log::error(kTarget, line);
  }
  // The code goes in twice: inside the text, where carries_code can find it, and as a separate
  // argument.
  return make_error(tagged(kModelLoadFailed, cause_name(c.cause), model_id, c.hint, message),
                    std::string(kModelLoadFailed));
}

}  // namespace

std::string_view cause_name(LoadFailureCause cause) {
  // Indexed by the enum's value, so the names must follow the order of the enumerators. A cause
  // added without a name here would read past the end.
  static constexpr std::string_view kNames[] = {"oom", "missing_file", "corrupt_model", "gpu_ep", "onnx_runtime",
                                                "unknown"};
  return kNames[static_cast<size_t>(cause)];
}

std::string_view cause_name(InferenceFailureCause cause) {
  // Has its own order, different from the load table: "oom" is second here and first there.
  static constexpr std::string_view kNames[] = {"panic",  "oom",          "image_input", "model_output",
                                                "gpu_ep", "onnx_runtime", "unknown"};
  return kNames[static_cast<size_t>(cause)];
}

bool is_missing_model_file(std::string_view text) {
  // Unlike the other predicates this one searches the text as given, so case matters: "tokenizer"
  // matches and "Tokenizer" does not.
  return any(text, {{"模型文件不存在"},
                    {"不存在:"},
                    {"OCR", "不存在"},
                    {"tokenizer"},
                    {"不支持的模型"},
                    {"无父目录"},
                    {"DINOv2 模型不存在"},
                    {"闭眼检测模型不存在"}});
}

bool is_out_of_memory(std::string_view text) {
  return any(lower(text), {{"out of memory"}, {"oom"}, {"内存不足"}, {"cannot allocate"}, {"allocation failed"}});
}

bool is_corrupt_model(std::string_view text) {
  // The paired keywords may be apart: "Node (Conv_3) input not found" satisfies the entry of
  // "node" and "not found".
  return any(lower(text), {{"invalid protobuf"},
                           {"protobuf parsing"},
                           {"model parsing"},
                           {"failed to parse"},
                           {"onnx model", "invalid"},
                           {"onnx model", "corrupt"},
                           {"graph input"},
                           {"node", "not found"},
                           {"checksum"},
                           {"magic number"}});
}

bool is_gpu_provider_failure(std::string_view text) {
  return any(lower(text), {{"exception during initialization"},
                           {"executionproviderfailure"},
                           {"execution provider"},
                           {"ep fail"},
                           {"could not be registered"},
                           {"failed to register"},
                           {"loadlibrary"},
                           {"dll"},
                           {"directml"},
                           {"coreml"},
                           {"ort_runtime_exception"},
                           {"runtimeexception"},
                           {"compiling model"},
                           {"compiler error"},
                           {"error compiling"},
                           {"failed to build the model"},
                           {"mlmodel"},
                           {"neural network"}});
}

bool is_onnx_runtime_failure(std::string_view text) {
  // "ort" needs word boundaries, and the underscore counts as a word character, so
  // "ort_runtime_exception" is not matched by it. "execution provider" is also in the GPU list,
  // which both classify functions try first.
  return any(lower(text), {{"onnx"}, {"ort"}, {"tensor"}, {"session"}, {"execution provider"}});
}

bool is_image_input_failure(std::string_view text) {
  // Whole-word matching matters for the short keywords: "roi" is not found in "android", nor "0x0"
  // at the start of a longer hexadecimal number.
  return any(lower(text), {{"尺寸无效"},
                           {"尺寸非法"},
                           {"尺寸为 0"},
                           {"尺寸不匹配"},
                           {"尺寸不正确"},
                           {"invalid image"},
                           {"invalid dimensions"},
                           {"image dimensions"},
                           {"0x0"},
                           {"边界框"},
                           {"裁切"},
                           {"解码"},
                           {"无法读取"},
                           {"魔数"},
                           {"roi"},
                           {"输入图像"},
                           {"输入维度"},
                           {"识别输入"},
                           {"图片尺寸"},
                           {"shape", "mismatch"},
                           {"shape", "invalid"},
                           {"维度", "非法"}});
}

bool is_model_output_failure(std::string_view text) {
  return any(lower(text), {{"输出为空"}, {"格式错误"}, {"输出格式"}, {"length mismatch"}, {"len=", "模型"}});
}

// The match ends at a word boundary, so "推理 panic: x" counts but "推理 panicked" does not.
bool is_caught_fault(std::string_view text) { return any(lower(text), {{"推理 panic"}}); }

// A missing file, lack of memory or a corrupt model is named first, because each explains the
// failure whichever provider ran.
LoadClass classify_load(std::string_view message, bool after_cpu_fallback) {
  if (is_missing_model_file(message)) return {LoadFailureCause::MissingFile, kHintMissing};
  if (is_out_of_memory(message)) return {LoadFailureCause::Oom, kHintOom};
  if (is_corrupt_model(message)) return {LoadFailureCause::CorruptModel, kHintCorrupt};
  // After a fallback, whatever is left counts as a GPU problem even if the text does not mention
  // one: "tensor shape error" gives GpuEp with the flag set and OnnxRuntime without it.
  if (after_cpu_fallback) return {LoadFailureCause::GpuEp, kHintLoadGpuAfterCpu};
  if (is_gpu_provider_failure(message)) return {LoadFailureCause::GpuEp, kHintLoadGpu};
  if (is_onnx_runtime_failure(message)) return {LoadFailureCause::OnnxRuntime, kHintLoadOther};
  return {LoadFailureCause::Unknown, kHintLoadOther};
}

// A caught panic outranks everything, so "推理 panic: out of memory" is reported as Panic and not as
// Oom.
InferenceClass classify_inference(std::string_view message, bool ran_on_cpu, bool after_cpu_fallback) {
  if (is_caught_fault(message)) return {InferenceFailureCause::Panic, kHintPanic};
  if (is_out_of_memory(message)) return {InferenceFailureCause::Oom, kHintOom};
  if (is_image_input_failure(message)) return {InferenceFailureCause::ImageInput, kHintImage};
  if (is_model_output_failure(message)) return {InferenceFailureCause::ModelOutput, kHintOutput};
  if (is_gpu_provider_failure(message) || after_cpu_fallback) {
    // The flags select the wording, with the fallback taking precedence over ran_on_cpu. On its
    // own, ran_on_cpu never changes the cause.
    const std::string_view hint = after_cpu_fallback ? kHintInferGpuAfter : ran_on_cpu ? kHintInferGpuCpu : kHintInferGpu;
    return {InferenceFailureCause::GpuEp, hint};
  }
  if (is_onnx_runtime_failure(message)) return {InferenceFailureCause::OnnxRuntime, kHintInferOther};
  return {InferenceFailureCause::Unknown, kHintInferOther};
}

bool is_input_or_resource_failure(std::string_view text) {
  // These are the four checks classify_inference makes before it considers the provider, so a true
  // result means its cause does not depend on the two flags.
  return is_caught_fault(text) || is_out_of_memory(text) || is_image_input_failure(text) ||
         is_model_output_failure(text);
}

bool should_try_next_provider(const Error& error) {
  const std::string_view message = error_text::top_level(error.message);
  // A missing or corrupt model would fail the same way elsewhere. Everything else allows another
  // attempt, including lack of memory and unrecognised messages.
  return !is_missing_model_file(message) && !is_corrupt_model(message);
}

bool carries_code(std::string_view text) {
  // A plain substring search without word boundaries, so a tag is also found when other text has
  // been wrapped around it.
  return text.find(kModelLoadFailed) != std::string_view::npos ||
         text.find(kInferenceFailed) != std::string_view::npos;
}

std::string truncate_detail(std::string_view text) { return error_text::truncate_chars(text, kDetailLimit); }

Error model_load_failed(std::string_view model_id, const Error& error, bool after_cpu_fallback, EpKind provider) {
  return load_error(model_id, error_text::top_level(error.message), after_cpu_fallback, provider);
}

Error model_load_failed_text(std::string_view model_id, std::string_view detail, bool after_cpu_fallback) {
  // The detail is used as given, without the top_level step applied to an Error, and the log names
  // the CPU provider.
  return load_error(model_id, detail, after_cpu_fallback, EpKind::Cpu);
}

Error inference_failed(std::string_view model_id, const Error& error, bool ran_on_cpu, bool after_cpu_fallback) {
  // The same extracted text is classified, logged and returned as the detail, so the cause can be
  // traced back to the logged words.
  const std::string_view message = error_text::top_level(error.message);
  const InferenceClass c = classify_inference(message, ran_on_cpu, after_cpu_fallback);
  if (log::enabled(log::Level::Error, kTarget)) {
    std::string line = "[onnx] ";
    line.append(model_id).append(" 推理失败 cause=").append(cause_name(c.cause));
    line.append("（用户提示: ").append(c.hint).append("）: ").append(message);
    log::error(kTarget, line);
  }
  return make_error(tagged(kInferenceFailed, cause_name(c.cause), model_id, c.hint, message),
                    std::string(kInferenceFailed));
}

}  // namespace zv::ai_engine_error
