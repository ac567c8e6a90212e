/*
 * Finds the engine's failure tag in an error's texts and turns it into a cause, model, user
 * message and detail. An exception is first reduced to a list of texts, and the first one that
 * parses decides the result. The user messages, the CPU retry and the tracker build on that parse,
 * while the isAiEngine tests only look for the tag name. The tracker alone keeps state between
 * calls.
 */
#include "service/errors/ai_engine_error.h"

#include "utils/data_errors.h"
#include "service/native/engine_errors.h"
#include "service/errors/error_format.h"

#include <QDateTime>
#include <QRegularExpression>

namespace zv {

namespace {

// The message group is lazy, so it stops at the first "|detail="; without the end anchor it would
// match nothing at all. Cause and model need at least one character, and the cause holds no colon.
// "[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=sr] m|detail=d" captures INFERENCE_FAILED, oom, sr,
// m and d.
const QRegularExpression& structuredTag() {
  // "\z": the detail runs to the very end of the text.
  static const QRegularExpression re(
      QStringLiteral(R"(\[AI_ENGINE_(INFERENCE_FAILED|MODEL_LOAD_FAILED):cause=([^:\]]+):model=([^\]]+)\]\s*(.*?)(?:\|detail=(.*))?\z)"),
      QRegularExpression::DotMatchesEverythingOption);
  return re;
}

// The bracket must close right after the name, so a structured tag never matches here. The dot
// stops at a line break, so the message is one line.
const QRegularExpression& legacyTag() {
  static const QRegularExpression re(QStringLiteral(R"(\[AI_ENGINE_INFERENCE_FAILED\]\s*(.*))"));
  return re;
}

QString errorTextForm(const std::exception& error) {
  if (const auto* e = dynamic_cast<const EngineException*>(&error)) return e->toString();
  if (const auto* e = dynamic_cast<const DataError*>(&error)) return e->message();
  if (const auto* e = dynamic_cast<const EngineStateError*>(&error)) return e->message();
  return QString::fromUtf8(error.what());
}

bool anyContains(const QStringList& texts, QLatin1StringView needle) {
  return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(needle); });
}

}  // namespace

// The bare message goes first because the parse keeps the first hit: whatever the text form put
// after the tag would end up in the user message or the detail.
QStringList aiEngineErrorTexts(const std::exception& error) {
  QStringList texts;
  if (const auto* e = dynamic_cast<const EngineException*>(&error)) {
    const QString m = e->message().trimmed();
    if (!m.isEmpty()) texts << m;
  }
  texts << errorTextForm(error);
  return texts;
}

std::optional<AiEngineErrorInfo> parseAiEngineErrorText(const QString& text) {
  const QRegularExpressionMatch s = structuredTag().match(text);
  if (s.hasMatch()) {
    AiEngineErrorInfo info;
    info.isModelLoadFailure = s.captured(1) == QLatin1String("MODEL_LOAD_FAILED");
    info.errorType = s.captured(2).isEmpty() ? QStringLiteral("unknown") : s.captured(2);
    info.modelId = s.captured(3);
    info.userMessage = s.captured(4).trimmed();
    if (info.userMessage.isEmpty()) {
      info.userMessage =
          QString::fromUtf8(info.isModelLoadFailure ? kAiModelLoadFailedText : kAiInferenceFailedText);
    }
    const QString detail = s.captured(5).trimmed();
    // A blank detail stays unset, so callers can tell it from a real one.
    if (!detail.isEmpty()) info.detail = detail;
    return info;
  }
  const QRegularExpressionMatch l = legacyTag().match(text);
  if (l.hasMatch()) {
    AiEngineErrorInfo info;
    info.errorType = QStringLiteral("unknown");
    info.userMessage = l.captured(1).trimmed();
    if (info.userMessage.isEmpty()) info.userMessage = QString::fromUtf8(kAiInferenceFailedText);
    return info;
  }
  return std::nullopt;
}

std::optional<AiEngineErrorInfo> parseAiEngineError(const QStringList& texts) {
  for (const QString& t : texts) {
    if (auto info = parseAiEngineErrorText(t)) return info;
  }
  return std::nullopt;
}

std::optional<AiEngineErrorInfo> parseAiEngineError(const std::exception& error) {
  return parseAiEngineError(aiEngineErrorTexts(error));
}

// Looser than the parse: a text that names the tag without its brackets is true here, yet yields
// no info.
bool isAiEngineInferenceFailed(const QStringList& texts) {
  return anyContains(texts, QLatin1StringView("AI_ENGINE_INFERENCE_FAILED"));
}
bool isAiEngineInferenceFailed(const std::exception& error) {
  return isAiEngineInferenceFailed(aiEngineErrorTexts(error));
}
bool isAiEngineModelLoadFailed(const QStringList& texts) {
  return anyContains(texts, QLatin1StringView("AI_ENGINE_MODEL_LOAD_FAILED"));
}
bool isAiEngineModelLoadFailed(const std::exception& error) {
  return isAiEngineModelLoadFailed(aiEngineErrorTexts(error));
}

std::optional<QString> extractAiEngineUserMessage(const std::exception& error) {
  if (auto info = parseAiEngineError(error)) return info->userMessage;
  return std::nullopt;
}

QString aiEngineUserMessage(const std::exception& error, const QString& prefix) {
  if (auto info = parseAiEngineError(error)) return prefix + info->userMessage;
  // Untagged: the user text, never the error's raw text form.
  return formatUserError(prefix, error);
}

QString aiEngineMessageFromText(const std::optional<QString>& text) {
  if (!text) return QStringLiteral("分片失败");
  if (auto info = parseAiEngineErrorText(*text)) return info->userMessage;
  return formatUserErrorText(*text);
}

bool shouldRetryModelLoadOnCpu(const QStringList& texts, bool gpuPreferredForLoad) {
  if (!gpuPreferredForLoad) return false;
  // The cause gpu_ep is enough by itself. With another cause or no tag, a GPU word in one of the
  // texts still decides, so "DirectML init failed" is retried and "file truncated" is not.
  if (auto info = parseAiEngineError(texts); info && info->errorType == QLatin1String("gpu_ep")) return true;
  return std::any_of(texts.begin(), texts.end(), errorSuggestsGpuIssue);
}

bool shouldRetryModelLoadOnCpu(const std::exception& error, bool gpuPreferredForLoad) {
  return shouldRetryModelLoadOnCpu(aiEngineErrorTexts(error), gpuPreferredForLoad);
}

AiEngineErrorTracker& AiEngineErrorTracker::instance() {
  static AiEngineErrorTracker tracker;
  return tracker;
}

// Forgets the last failure only; the sink and the clock stay set.
void AiEngineErrorTracker::reset() {
  last_key_.clear();
  last_time_ = 0;
  has_last_ = false;
}

bool AiEngineErrorTracker::track(const QStringList& texts, const QString& sourceModule,
                                 const std::optional<QString>& stackTrace) {
  const std::optional<AiEngineErrorInfo> info = parseAiEngineError(texts);
  if (!info) return false;
  // Detail, source module and stack trace are not in the key, so the same failure reported from
  // another module counts as a repeat.
  const QString key = info->errorType + QLatin1Char('|') + info->modelId + QLatin1Char('|') + info->userMessage;
  const qint64 now = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
  // A repeat does not move last_time_, so the window runs from the last accepted failure: after
  // one at 0 ms, the same at 59999 is dropped and at 60000 is accepted.
  if (has_last_ && key == last_key_ && now - last_time_ < kRepeatWindowMs) return true;
  // Stored before the sink is checked, so a failure seen without a sink still holds back its
  // repeats once a sink is set.
  has_last_ = true;
  last_key_ = key;
  last_time_ = now;
  if (!sink_) return true;
  QVariantMap props{{QStringLiteral("error_type"), info->errorType},
                    {QStringLiteral("error_msg"), info->userMessage.left(500)},
                    {QStringLiteral("source_module"), sourceModule},
                    {QStringLiteral("model_id"), info->modelId}};
  // These three keys are left out when they do not apply, not sent empty.
  if (info->isModelLoadFailure) props.insert(QStringLiteral("error_stage"), QStringLiteral("model_load"));
  if (info->detail) props.insert(QStringLiteral("error_detail"), info->detail->left(1500));
  if (stackTrace) props.insert(QStringLiteral("stack_trace"), stackTrace->left(1500));
  sink_(QStringLiteral("app_error"), QStringLiteral("app"), props);
  return true;
}

bool trackAiEngineError(const std::exception& error, const QString& sourceModule,
                        const std::optional<QString>& stackTrace) {
  return AiEngineErrorTracker::instance().track(aiEngineErrorTexts(error), sourceModule, stackTrace);
}

}  // namespace zv
