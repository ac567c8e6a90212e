#include "service/errors/error_format.h"

#include "utils/data_errors.h"
#include "data/database_exceptions.h"
#include "data/database_readonly_hint.h"
#include "service/api/failure_texts.h"
#include "service/model/model_download_error.h"
#include "service/native/engine_errors.h"
#include "service/errors/ai_engine_error.h"
#include "service/errors/io_failure_text.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUnhandledException>

#include <new>
#include <optional>
#include <utility>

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

// An engine text's cause chain is for the log: the user gets the first part.
QString withoutCauseChain(const QString& text) {
  const qsizetype at = text.indexOf(QLatin1String("Caused by:"));
  return at < 0 ? text : text.left(at).trimmed();
}

// "SomethingException(inner)" or "EnginePanic(inner)": the kind and the
// inner text.
std::optional<std::pair<QString, QString>> unwrappedTypeName(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_:]*(?:Exception|Panic|Error))\((.*)\)\s*$)"),
      QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return std::make_pair(m.captured(1), m.captured(2));
}

QString formatErrorText(const QString& raw);

bool hasUserWords(const QString& text) {
  static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
  return chinese.match(text).hasMatch();
}

// The last word on any text before it reaches the user: no class name of
// an exception, no engine tag and no technical detail ever gets through.
QString userSafe(const QString& formatted) {
  // The system's English cause of a file failure, in Chinese.
  QString s = withChineseIoCause(withoutCauseChain(formatted).trimmed());
  static const QRegularExpression sqlite(QStringLiteral(R"(SqliteException\((\d+)\))"));
  if (const QRegularExpressionMatch m = sqlite.match(s); m.hasMatch()) {
    return QStringLiteral("本地数据库操作失败（错误码 %1），请重试").arg(m.captured(1));
  }
  if (auto wrapped = unwrappedTypeName(s)) {
    if (wrapped->first.endsWith(QLatin1String("Panic"))) return QString::fromUtf8(kAiEnginePanicText);
    return formatErrorText(wrapped->second);
  }
  if (const qsizetype at = s.indexOf(QLatin1String("|detail=")); at >= 0) s = s.left(at).trimmed();
  if (s.contains(QLatin1String("AI_ENGINE_MODEL_LOAD_FAILED"))) return QString::fromUtf8(kAiModelLoadFailedText);
  if (s.contains(QLatin1String("AI_ENGINE_"))) return QString::fromUtf8(kAiInferenceFailedText);
  if (s.isEmpty() || s.contains(QLatin1String("exception"), Qt::CaseInsensitive) || s.endsWith(QLatin1String("()"))) {
    return QString::fromUtf8(kGenericErrorText);
  }
  // A library's or the system's own English that nothing above knew: the
  // user is not shown it, the log keeps it.
  if (!hasUserWords(s)) {
    qWarning().noquote() << QStringLiteral("未向用户显示的错误原文: ") + formatted;
    return QString::fromUtf8(kGenericErrorText);
  }
  return s;
}

// A bare text as the engine or a wrapper gave it.
QString formatErrorText(const QString& raw) {
  const QString text = withoutCauseChain(raw).trimmed();
  if (auto info = parseAiEngineErrorText(text)) return userSafe(info->userMessage);
  if (isReadonlyDatabaseError(text)) return QString::fromUtf8(kReadonlyDatabaseText);
  return userSafe(sanitizeTechnicalMessage(shortSqliteMessage(text)));
}

QString formatUserErrorUnchecked(const std::exception& error);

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

QString formatUserError(const std::exception& error) { return userSafe(formatUserErrorUnchecked(error)); }

QString formatUserError(const QString& prefix, const std::exception& error) { return prefix + formatUserError(error); }

QString formatUserErrorText(const QString& text) { return formatErrorText(text); }

namespace {

QString formatUserErrorUnchecked(const std::exception& error) {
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
    const QString m = withoutCauseChain(e->message()).trimmed();
    return m.isEmpty() ? QString::fromUtf8(kAiModelLoadFailedText) : sanitizeTechnicalMessage(m);
  }
  // A call the engine could not finish or a reply it could not read: its
  // text names engine internals only.
  if (dynamic_cast<const EnginePanic*>(&error) || dynamic_cast<const EngineProtocolError*>(&error)) {
    return QString::fromUtf8(kAiEnginePanicText);
  }
  if (dynamic_cast<const std::bad_alloc*>(&error)) return QStringLiteral("内存不足");
  const QString flat = flattenErrorText(error);
  if (isReadonlyDatabaseError(flat)) return QString::fromUtf8(kReadonlyDatabaseText);
  const QString s = sanitizeTechnicalMessage(shortSqliteMessage(flat));
  if (s.isEmpty() || s == QLatin1String("Exception") || s.endsWith(QLatin1String("()"))) {
    return QString::fromUtf8(kGenericErrorText);
  }
  return s;
}

}  // namespace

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

QString formatUserError(const QString& prefix, const std::exception_ptr& error) {
  return prefix + formatUserError(error);
}

namespace {

// An engine text's first part and the causes it chains after it on one
// line, in the user's words: what failed, then why. A first part in no
// words of the user's is left to the causes.
QString chainForUser(const QString& raw) {
  const qsizetype at = raw.indexOf(QLatin1String("Caused by:"));
  if (at < 0) return formatErrorText(raw);
  static const QRegularExpression index(QStringLiteral(R"(^\d+:\s*)"));
  QStringList parts;
  if (const QString head = raw.left(at).trimmed(); hasUserWords(head)) parts << head;
  for (const QString& line : raw.mid(at + 10).split(QLatin1Char('\n'))) {
    const QString cause = line.trimmed().remove(index);
    if (!cause.isEmpty()) parts << cause;
  }
  if (parts.isEmpty()) return QString::fromUtf8(kGenericErrorText);
  return formatErrorText(parts.join(QStringLiteral("：")));
}

// [shown], the user's text of [raw], said of [whatFailed] where [raw]
// itself names nothing in the user's words.
QString namingWhatFailed(const QString& whatFailed, const QString& raw, const QString& shown) {
  if (whatFailed.isEmpty()) return shown;
  if (shown == QString::fromUtf8(kGenericErrorText) || !hasUserWords(shown)) return whatFailed;
  // Paths hold the user's words too, but name no failure.
  static const QRegularExpression paths(QStringLiteral(R"(\[[^\]]*\]|\S*[/\\]\S*)"));
  if (hasUserWords(withoutCauseChain(raw).remove(paths))) return shown;
  // A file the text named ("a.jpg：没有权限") that [whatFailed] names too.
  const qsizetype colon = shown.indexOf(QStringLiteral("："));
  if (colon > 0 && whatFailed.contains(shown.left(colon))) return whatFailed + shown.mid(colon);
  return whatFailed + QStringLiteral("：") + shown;
}

}  // namespace

QString formatUserFailureText(const QString& whatFailed, const QString& text) {
  return namingWhatFailed(whatFailed, text, chainForUser(text.trimmed()));
}

QString formatUserFailure(const QString& whatFailed, const std::exception_ptr& error) {
  if (!error) return whatFailed.isEmpty() ? QString::fromUtf8(kGenericErrorText) : whatFailed;
  try {
    std::rethrow_exception(error);
  } catch (const QUnhandledException& e) {
    // A worker's own exception, carried by the future it ran in.
    if (e.exception()) return formatUserFailure(whatFailed, e.exception());
  } catch (const EngineException& e) {
    // Engine failures chain their causes: the user reads why.
    const QString raw = e.message();
    if (!parseAiEngineErrorText(raw)) return formatUserFailureText(whatFailed, raw);
  } catch (const std::exception& e) {
    return namingWhatFailed(whatFailed, QString::fromUtf8(e.what()), formatUserError(e));
  } catch (...) {
  }
  return namingWhatFailed(whatFailed, QString(), formatUserError(error));
}

}  // namespace zv
