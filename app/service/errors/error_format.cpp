#include "service/errors/error_format.h"

#include "utils/data_errors.h"
#include "data/database_exceptions.h"
#include "data/database_readonly_hint.h"
#include "service/api/failure_texts.h"
#include "service/model/model_download_error.h"
#include "service/native/engine_errors.h"
#include "service/errors/ai_engine_error.h"

#include <QRegularExpression>

namespace zv {

namespace {

QString flattenErrorText(const std::exception& error) {
  if (const auto* e = dynamic_cast<const DataError*>(&error)) return e->message().trimmed();
  return QString::fromUtf8(error.what()).trimmed();
}

bool isWindowsVersionText(const QString& text) {
  if (text.contains(QStringLiteral("Windows 版本过低"))) return true;
  return text.toLower().contains(QLatin1String("build")) && text.contains(QLatin1String("17763")) &&
         text.contains(QStringLiteral("升级"));
}

bool isMissingResourceText(const QString& text) {
  return text.contains(QStringLiteral("模型文件不存在")) || text.contains(QStringLiteral("不存在:")) ||
         (text.contains(QLatin1String("OCR")) && text.contains(QStringLiteral("不存在"))) ||
         text.contains(QStringLiteral("未知 AI 组件"));
}

// Engine keywords as whole words: letters and digits on either side make a
// different word ("ort" inside "report" or "support" is no engine name).
bool namesEngineInternals(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral(R"((?<![A-Za-z0-9])(onnx|onnxruntime|directml|coreml|execution provider|ort|ocr init|ocr det|ocr rec)(?![A-Za-z0-9]))"),
      QRegularExpression::CaseInsensitiveOption);
  return re.match(text).hasMatch();
}

}  // namespace

QString shortSqliteMessage(const QString& text) {
  if (!text.contains(QLatin1String("SqliteException")) && !text.contains(QLatin1String("sqlite3"))) return text;
  static const QRegularExpression re(
      QStringLiteral(R"(SqliteException\(\d+\):[^)]*\)|attempt to write a readonly database)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(0) : text;
}

QString sanitizeTechnicalMessage(const QString& text) {
  if (isWindowsVersionText(text)) return text.size() <= 220 ? text : text.left(217) + QStringLiteral("…");
  if (isMissingResourceText(text)) {
    return QString::fromUtf8(text.contains(QStringLiteral("未知 AI 组件")) ? kAiModelLoadFailedText
                                                                          : kResourcesIncompleteText);
  }
  if (namesEngineInternals(text)) return QString::fromUtf8(kAiModelLoadFailedText);
  return text;
}

bool errorSuggestsGpuIssue(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains(QLatin1String("directml")) || lower.contains(QLatin1String("gpu")) ||
         lower.contains(QLatin1String("d3d")) || lower.contains(QLatin1String("execution provider")) ||
         text.contains(QStringLiteral("显卡")) || text.contains(QStringLiteral("加速"));
}

QString formatUserError(const std::exception& error) {
  if (const auto* e = dynamic_cast<const StateError*>(&error)) return sanitizeTechnicalMessage(e->message());
  if (const auto* e = dynamic_cast<const EngineStateError*>(&error)) return sanitizeTechnicalMessage(e->message());
  if (const auto* e = dynamic_cast<const DatabaseReadonlyException*>(&error)) {
    return e->summary() + QStringLiteral(" 可尝试修复权限后重试，或在充分了解风险后清空本地数据。");
  }
  if (const auto* e = dynamic_cast<const DatabaseIncompatibleException*>(&error)) {
    return e->summary() + QStringLiteral(" 请升级应用，或在充分了解风险后清空本地数据。");
  }
  if (auto info = parseAiEngineError(error)) return info->userMessage;
  // A model download that could not reach its server: the network cause, as
  // for every other request, not advice to reinstall.
  if (const auto* e = dynamic_cast<const ModelDownloadError*>(&error); e && e->networkCause()) {
    const ModelNetworkCause& cause = *e->networkCause();
    if (cause.status && !isConnectionFailureStatus(cause.status)) return httpFailureMessage(*cause.status);
    return connectionFailureMessage(cause.status, cause.statusText);
  }
  if (const auto* e = dynamic_cast<const EngineException*>(&error)) {
    const QString m = e->message().trimmed();
    return m.isEmpty() ? QString::fromUtf8(kAiModelLoadFailedText) : sanitizeTechnicalMessage(m);
  }
  const QString flat = flattenErrorText(error);
  if (isReadonlyDatabaseError(flat)) return QString::fromUtf8(kReadonlyDatabaseText);
  const QString s = sanitizeTechnicalMessage(shortSqliteMessage(flat));
  if (s.isEmpty() || s == QLatin1String("Exception") || s.endsWith(QLatin1String("()"))) {
    return QString::fromUtf8(kGenericErrorText);
  }
  return s;
}

QString formatUserError(const std::exception_ptr& error) {
  if (!error) return QString::fromUtf8(kGenericErrorText);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return formatUserError(e);
  } catch (...) {
    return QString::fromUtf8(kGenericErrorText);
  }
}

}  // namespace zv
