/*
 * Checks the tag parsing, the user messages, the CPU retry and the tracker's repeat window and
 * length limits. The parsing tests feed literal tagged texts, directly or inside an exception. The
 * tracker tests use a fixture with a hand-moved clock and a sink that stores what it is given, so
 * no real time has to pass.
 */
#include "service/errors/ai_engine_error.h"

#include "service/native/engine_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zv {
namespace {

// The text before the tag is skipped because the pattern is not anchored at the start. Trimming
// touches only the ends, so the space and line break inside the message survive, while the blanks
// around the detail go.
TEST(AiEngineError, StructuredTagParsesAllFields) {
  const EngineException e(QStringLiteral(
      "加载失败 [AI_ENGINE_MODEL_LOAD_FAILED:cause=gpu_ep:model=face_detection]  无法加载人脸模型 \n第二行"
      "|detail= DML device lost \n"));
  const auto info = parseAiEngineError(e);
  // Stops the test here, since reading fields through an empty optional is undefined.
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->errorType, QStringLiteral("gpu_ep"));
  EXPECT_EQ(info->modelId, QStringLiteral("face_detection"));
  EXPECT_EQ(info->userMessage, QStringLiteral("无法加载人脸模型 \n第二行"));
  EXPECT_EQ(info->detail, QStringLiteral("DML device lost"));
  EXPECT_TRUE(info->isModelLoadFailure);
  EXPECT_TRUE(shouldRetryModelLoadOnCpu(e, true));
  EXPECT_FALSE(shouldRetryModelLoadOnCpu(e, false));
}

TEST(AiEngineError, EmptyMessagesGetTheFixedTextsAndLegacyTakesOneLine) {
  EXPECT_EQ(parseAiEngineErrorText(QStringLiteral("[AI_ENGINE_INFERENCE_FAILED:cause=x:model=m]"))->userMessage,
            QString::fromUtf8(kAiInferenceFailedText));
  EXPECT_EQ(parseAiEngineErrorText(QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=x:model=m]|detail="))->userMessage,
            QString::fromUtf8(kAiModelLoadFailedText));
  // The detail marker is present but nothing follows it, which must read as no detail, not as an
  // empty one.
  EXPECT_FALSE(parseAiEngineErrorText(QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=x:model=m]|detail="))->detail);

  // The same line break that a structured message keeps ends a legacy one.
  const auto legacy = parseAiEngineErrorText(QStringLiteral("[AI_ENGINE_INFERENCE_FAILED] 第一行\n第二行"));
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(legacy->userMessage, QStringLiteral("第一行"));
  EXPECT_EQ(legacy->errorType, QStringLiteral("unknown"));
  EXPECT_FALSE(legacy->isModelLoadFailure);
  EXPECT_EQ(parseAiEngineErrorText(QStringLiteral("[AI_ENGINE_INFERENCE_FAILED]"))->userMessage,
            QString::fromUtf8(kAiInferenceFailedText));
}

TEST(AiEngineError, UntaggedMentionCountsAsFailureButParsesToNothing) {
  const std::runtime_error e("AI_ENGINE_INFERENCE_FAILED somewhere");
  EXPECT_TRUE(isAiEngineInferenceFailed(e));
  EXPECT_FALSE(isAiEngineModelLoadFailed(e));
  EXPECT_FALSE(parseAiEngineError(e).has_value());
  // With no tag parsed, the text goes through formatUserError, which swaps anything still holding
  // "AI_ENGINE_" for the fixed inference text, so the raw English is not shown.
  EXPECT_EQ(aiEngineUserMessage(e, QStringLiteral("闭眼检测失败：")),
            QStringLiteral("闭眼检测失败：") + QString::fromUtf8(kAiInferenceFailedText));
  EXPECT_EQ(aiEngineMessageFromText(std::nullopt), QStringLiteral("分片失败"));
  EXPECT_EQ(aiEngineMessageFromText(QStringLiteral("[AI_ENGINE_INFERENCE_FAILED] 坏了")), QStringLiteral("坏了"));
  EXPECT_EQ(aiEngineMessageFromText(QStringLiteral("别的")), QStringLiteral("别的"));
}

// The first error has no tag and passes on the word "directml", compared in lower case. The last
// one is tagged, but neither its cause nor its text points at the GPU.
TEST(AiEngineError, CpuRetryNeedsGpuPreferenceAndAGpuHint) {
  EXPECT_TRUE(shouldRetryModelLoadOnCpu(EngineException(QStringLiteral("DirectML init failed")), true));
  EXPECT_FALSE(shouldRetryModelLoadOnCpu(EngineException(QStringLiteral("file truncated")), true));
  EXPECT_FALSE(shouldRetryModelLoadOnCpu(
      EngineException(QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=bad_file:model=m] 模型损坏")), true));
}

// Each test gets its own tracker instead of the shared instance, so no remembered failure leaks
// from one test into the next. The callbacks capture the fixture, which owns the tracker and so
// outlives them.
class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tracker_.setClock([this] { return now_; });
    tracker_.setSink([this](const QString& event, const QString& module, const QVariantMap& props) {
      events_ << event + QLatin1Char('/') + module;
      props_ << props;
    });
  }
  AiEngineErrorTracker tracker_;
  qint64 now_ = 1'000'000;
  QStringList events_;
  QList<QVariantMap> props_;
};

TEST_F(TrackerTest, OncePerMinutePerDistinctFailure) {
  const QStringList a{QStringLiteral("[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=sr] 显存不足")};
  const QStringList b{QStringLiteral("[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=face] 显存不足")};
  EXPECT_TRUE(tracker_.track(a, QStringLiteral("splash")));
  // One millisecond short of the window, so the repeat is dropped.
  now_ += 59'999;
  tracker_.track(a, QStringLiteral("splash"));
  EXPECT_EQ(events_.size(), 1);
  // Only the model differs, which makes another key, so it is recorded without waiting.
  tracker_.track(b, QStringLiteral("splash"));
  EXPECT_EQ(events_.size(), 2);
  // Exactly the window's length after b was recorded: the comparison is strict, so 60000 is no
  // longer a repeat and the third event appears.
  now_ += 60'000;
  tracker_.track(b, QStringLiteral("splash"));
  EXPECT_EQ(events_.size(), 3);
  // The bare tag name does not parse, so track returns false and the sink is not called.
  EXPECT_FALSE(tracker_.track({QStringLiteral("AI_ENGINE_INFERENCE_FAILED")}, QStringLiteral("splash")));
  EXPECT_EQ(events_.size(), 3);
  EXPECT_EQ(events_.first(), QStringLiteral("app_error/app"));
}

// Each input is longer than its limit: 600 characters against 500 for the message, and 2000 and
// 3000 against 1500 for the detail and the stack trace.
TEST_F(TrackerTest, PropertiesAreCutToTheirLimits) {
  const QString text = QStringLiteral("[AI_ENGINE_MODEL_LOAD_FAILED:cause=c:model=m] ") + QString(600, QLatin1Char('m')) +
                       QStringLiteral("|detail=") + QString(2000, QLatin1Char('d'));
  tracker_.track({text}, QStringLiteral("uncaught"), QString(3000, QLatin1Char('s')));
  ASSERT_EQ(props_.size(), 1);
  // Refers into the list, which the next recorded event may reallocate, so it must not be read
  // after the second track call.
  const QVariantMap& p = props_.first();
  EXPECT_EQ(p.value(QStringLiteral("error_msg")).toString().size(), 500);
  EXPECT_EQ(p.value(QStringLiteral("error_detail")).toString().size(), 1500);
  EXPECT_EQ(p.value(QStringLiteral("stack_trace")).toString().size(), 1500);
  EXPECT_EQ(p.value(QStringLiteral("error_stage")).toString(), QStringLiteral("model_load"));
  EXPECT_EQ(p.value(QStringLiteral("source_module")).toString(), QStringLiteral("uncaught"));
  EXPECT_EQ(p.value(QStringLiteral("model_id")).toString(), QStringLiteral("m"));

  // The clock has not moved, but the different key lets this event through. A legacy inference
  // failure without detail or stack trace must lack all three optional keys.
  tracker_.track({QStringLiteral("[AI_ENGINE_INFERENCE_FAILED] x")}, QStringLiteral("splash"));
  EXPECT_FALSE(props_.last().contains(QStringLiteral("error_stage")));
  EXPECT_FALSE(props_.last().contains(QStringLiteral("error_detail")));
  EXPECT_FALSE(props_.last().contains(QStringLiteral("stack_trace")));
}

}  // namespace
}  // namespace zv
