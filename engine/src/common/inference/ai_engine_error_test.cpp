/*
 * Pins down how failure messages turn into a cause, a user hint and a tagged text. Table-driven
 * cases feed messages straight to the classifiers, while others go through model_load_failed_text
 * and inference_failed to check layout, log line and detail together. The Chinese texts are
 * compared literally, so rewording a hint in the engine means changing it here too.
 */
#include "common/inference/ai_engine_error.hpp"

#include <gtest/gtest.h>

#include "common/inference/error_text.hpp"
#include "common/log/log_capture.hpp"

namespace zv::ai_engine_error {
namespace {

// The log capture has to be alive before the call, since it counts the error line that the call
// itself writes. This variant takes no provider, and the line is expected to say ep=CPU.
TEST(AiEngineError, LoadTextLayoutIsFixed) {
  log::testing::ScopedCapture capture;
  const Error e = model_load_failed_text("face_detection", "模型文件不存在: /m/a.onnx", false);
  EXPECT_EQ(e.code, kModelLoadFailed);
  EXPECT_EQ(e.message,
            "[AI_ENGINE_MODEL_LOAD_FAILED:cause=missing_file:model=face_detection] "
            "模型文件不完整，请连接网络后重新启动应用；若仍失败，请重新安装应用|detail=模型文件不存在: /m/a.onnx");
  EXPECT_EQ(capture.count(log::Level::Error, "[onnx] face_detection 加载失败 cause=missing_file ep=CPU（用户提示: "), 1u);
}

// Both flags are false, so the cause has to come from the text. It names CUDA as well as memory,
// and the memory cause is the one expected.
TEST(AiEngineError, InferenceExampleOfOom) {
  const Error e = inference_failed("face_parsing", make_error("CUDA out of memory"), false, false);
  EXPECT_EQ(e.code, kInferenceFailed);
  EXPECT_EQ(e.message,
            "[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=face_parsing] "
            "内存不足，请关闭其他占用内存的程序后重试|detail=CUDA out of memory");
}

// Rows holding words of several causes fix the precedence: the first mentions a missing file,
// memory and protobuf parsing, and MissingFile wins. The after flag turns "something odd" into
// GpuEp, but the tokenizer row stays MissingFile although the flag is set there too.
TEST(AiEngineError, LoadClassificationTable) {
  struct Case {
    const char* text;
    bool after;
    LoadFailureCause cause;
  } cases[] = {
      {"模型文件不存在: x (out of memory, protobuf parsing)", false, LoadFailureCause::MissingFile},
      {"ocr 模型缺失", false, LoadFailureCause::Unknown},          // lower-case "ocr" is not "OCR"
      {"dinov2 不存在: y", false, LoadFailureCause::MissingFile},  // "不存在:" still matches
      {"加载 tokenizer 失败: bad", true, LoadFailureCause::MissingFile},
      {"Protobuf parsing failed.", false, LoadFailureCause::CorruptModel},
      {"bad_alloc: Cannot allocate 4GB", false, LoadFailureCause::Oom},
      {"something odd", true, LoadFailureCause::GpuEp},
      {"DirectML device lost", false, LoadFailureCause::GpuEp},
      {"ONNX model loaded", false, LoadFailureCause::OnnxRuntime},  // "onnx model" alone is not corrupt
      {"ONNX model invalid", false, LoadFailureCause::CorruptModel},
      {"Load model failed: session init", false, LoadFailureCause::OnnxRuntime},
      {"nothing matches here", false, LoadFailureCause::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(classify_load(c.text, c.after).cause, c.cause);
  }
}

// Keywords match whole words and codes, never a piece of another word.
TEST(AiEngineError, KeywordsDoNotMatchInsideWords) {
  // "zoom" and "room" contain "oom" yet must stay Unknown, while a standalone OOM gives Oom. Since
  // "_" belongs to a word, ORT_RUNTIME_EXCEPTION does not contain the word ORT, and its row
  // expects GpuEp where "ORT error 6" expects OnnxRuntime.
  struct Case {
    const char* text;
    InferenceFailureCause cause;
  } cases[] = {
      {"zoom failed in the room", InferenceFailureCause::Unknown},
      {"see report for support", InferenceFailureCause::Unknown},
      {"android heroic", InferenceFailureCause::Unknown},
      {"ORT error 6", InferenceFailureCause::OnnxRuntime},
      {"OOM on device", InferenceFailureCause::Oom},
      {"ROI 为空", InferenceFailureCause::ImageInput},
      {"ORT_RUNTIME_EXCEPTION thrown", InferenceFailureCause::GpuEp},
      {"onnxruntime.dll missing", InferenceFailureCause::GpuEp},
      {"推理 panic: index out of bounds", InferenceFailureCause::Panic},
      {"input shape mismatch", InferenceFailureCause::ImageInput},
      {"length mismatch", InferenceFailureCause::ModelOutput},
      {"模型输出 len=3", InferenceFailureCause::ModelOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // With ran_on_cpu true and after_cpu_fallback false, a GpuEp result here has to come from the
    // text, not from the fallback situation.
    EXPECT_EQ(classify_inference(c.text, true, false).cause, c.cause);
  }
}

// One message can lead to different hints: "weird" gets the GPU advice after a fallback and the
// plain retry text without one, and "DirectML removed" is worded differently on and off the CPU.
TEST(AiEngineError, InferenceGpuHintDependsOnSituation) {
  EXPECT_EQ(classify_inference("weird", false, true).hint,
            "AI 加速异常且已自动切换仍失败，请在「性能设置」中关闭 GPU 加速后重试");
  EXPECT_EQ(classify_inference("weird", false, false).cause, InferenceFailureCause::Unknown);
  EXPECT_EQ(classify_inference("weird", false, false).hint, "AI 推理失败，请重试");
  EXPECT_EQ(classify_inference("DirectML removed", true, false).hint, "AI 推理失败，请在「性能设置」中关闭 GPU 加速后重试");
  EXPECT_EQ(classify_inference("DirectML removed", false, false).hint, "显卡加速异常，请在「性能设置」中关闭 GPU 加速后重试");
}

// The limit counts characters, not bytes: 481 three-byte characters shrink to 480 plus the
// three-byte "…", 1443 bytes in all. A text of exactly 480 characters stays as it is, without the
// mark.
TEST(AiEngineError, DetailKeepsTopLevelMessageAndCutsAt480Chars) {
  const std::string exact(480, 'a');
  EXPECT_EQ(truncate_detail(exact), exact);
  std::string han;
  for (int i = 0; i < 481; ++i) han += "字";
  const std::string cut = truncate_detail(han);
  EXPECT_EQ(cut.size(), 480u * 3 + std::string("…").size());
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");

  const Error wrapped = error_text::with_context("外层", make_error("内层 out of memory"));
  const Error e = inference_failed("saliency", wrapped, true, false);
  EXPECT_NE(e.message.find("|detail=外层"), std::string::npos);
  EXPECT_EQ(e.message.find("内层"), std::string::npos);
  EXPECT_NE(e.message.find("cause=unknown"), std::string::npos);  // the cause's words do not count
}

// A missing or corrupt model ends the provider search, a failed DirectML registration does not. A
// code is found in the middle of a text, but the bare prefix AI_ENGINE does not count as one.
TEST(AiEngineError, ProviderFallbackAndPassThroughPredicates) {
  EXPECT_FALSE(should_try_next_provider(make_error("模型文件不存在: x")));
  EXPECT_FALSE(should_try_next_provider(make_error("Load model from x failed:Protobuf parsing failed.")));
  EXPECT_TRUE(should_try_next_provider(make_error("DirectML provider could not be registered")));
  EXPECT_TRUE(is_input_or_resource_failure("图片尺寸为 0"));
  EXPECT_FALSE(is_input_or_resource_failure("DirectML device removed"));
  EXPECT_TRUE(carries_code("x [AI_ENGINE_INFERENCE_FAILED:cause=oom:model=a] y"));
  EXPECT_FALSE(carries_code("AI_ENGINE"));
}

}  // namespace
}  // namespace zv::ai_engine_error
