#include "controller/jigsaw/jigsaw_failure_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUnhandledException>

#include <stdexcept>

#include "service/errors/error_format.h"
#include "service/native/engine_errors.h"

namespace zv::jigsaw {

namespace {

// The engine's text with its causes on one line, in the user's words: the
// causes say why, a system cause in Chinese and paths cut to names.
QString engineTextForUser(const QString& raw) {
  const qsizetype at = raw.indexOf(QLatin1String("Caused by:"));
  if (at < 0) return formatUserErrorText(raw);
  static const QRegularExpression index(QStringLiteral(R"(^\d+:\s*)"));
  QStringList parts{raw.left(at).trimmed()};
  for (const QString& line : raw.mid(at + 10).split(QLatin1Char('\n'))) {
    const QString cause = line.trimmed().remove(index);
    if (!cause.isEmpty()) parts << formatUserErrorText(cause);
  }
  return formatUserErrorText(parts.first()) + (parts.size() > 1 ? QStringLiteral("：") + parts.mid(1).join(QStringLiteral("：")) : QString());
}

}  // namespace

QString jigsawFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EngineException& e) {
    return engineTextForUser(e.message());
  } catch (const EnginePanic& e) {
    return e.message();
  } catch (const EngineStateError& e) {
    return e.message();
  } catch (const EngineProtocolError& e) {
    return e.message();
  } catch (const QUnhandledException& e) {
    // A worker's own exception, wrapped by the future that carried it.
    if (e.exception()) return jigsawFailureText(e.exception());
  } catch (...) {
  }
  return formatUserError(failure);
}

}  // namespace zv::jigsaw
