#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

namespace zv {

// A model-load or inference failure as the engine tags it in its error
// text; built only by parseAiEngineError.
struct AiEngineErrorInfo {
  QString errorType;  // the cause, "unknown" for the legacy tag
  QString modelId;
  QString userMessage;
  std::optional<QString> detail;
  bool isModelLoadFailure = false;
};

inline constexpr const char* kAiModelLoadFailedText = "AI 模型加载失败，请重新启动应用；若仍失败，请重新安装应用";
inline constexpr const char* kAiInferenceFailedText = "AI 推理失败，请重试";

// The texts of an error to look for a tag in: for an EngineException its
// trimmed message first, then for every error its text form.
QStringList aiEngineErrorTexts(const std::exception& error);

std::optional<AiEngineErrorInfo> parseAiEngineErrorText(const QString& text);
std::optional<AiEngineErrorInfo> parseAiEngineError(const QStringList& texts);
std::optional<AiEngineErrorInfo> parseAiEngineError(const std::exception& error);

// Plain substring tests for the tag names (no brackets needed).
bool isAiEngineInferenceFailed(const QStringList& texts);
bool isAiEngineInferenceFailed(const std::exception& error);
bool isAiEngineModelLoadFailed(const QStringList& texts);
bool isAiEngineModelLoadFailed(const std::exception& error);

std::optional<QString> extractAiEngineUserMessage(const std::exception& error);
// prefix + the tag's message, or prefix + the error's text form.
QString aiEngineUserMessage(const std::exception& error, const QString& prefix);
// "分片失败" for none; the tag's message for tagged text; else the text.
QString aiEngineMessageFromText(const std::optional<QString>& text);

// Whether a failed model load should be tried again on the CPU:
// only when the load preferred the GPU and the failure points at it.
bool shouldRetryModelLoadOnCpu(const QStringList& texts, bool gpuPreferredForLoad);
bool shouldRetryModelLoadOnCpu(const std::exception& error, bool gpuPreferredForLoad);

// Records `app_error` for a tagged failure, at most once a minute per
// distinct (cause, model, message). Untagged errors record nothing.
class AiEngineErrorTracker {
 public:
  using Sink = std::function<void(const QString& event, const QString& module, const QVariantMap& properties)>;
  using Clock = std::function<qint64()>;
  static constexpr qint64 kRepeatWindowMs = 60000;

  static AiEngineErrorTracker& instance();

  // Until usage tracking is up there is no sink and events are dropped,
  // as tracking itself drops them; the de-duplication runs all the same.
  void setSink(Sink sink) { sink_ = std::move(sink); }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void reset();

  // True when the texts carried a tag (recorded or de-duplicated).
  bool track(const QStringList& texts, const QString& sourceModule, const std::optional<QString>& stackTrace = {});

 private:
  Sink sink_;
  Clock clock_;
  QString last_key_;
  qint64 last_time_ = 0;
  bool has_last_ = false;
};

bool trackAiEngineError(const std::exception& error, const QString& sourceModule,
                        const std::optional<QString>& stackTrace = {});

}  // namespace zv
