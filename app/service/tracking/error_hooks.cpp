#include "service/tracking/error_hooks.h"

#include "service/tracking/crash_reporter.h"

#include <QtGlobal>

#include <exception>

namespace zv {

namespace {
QtMessageHandler g_previous_handler = nullptr;
AiEngineErrorHandler g_ai_handler;
std::terminate_handler g_previous_terminate = nullptr;

void frameworkMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous_handler) g_previous_handler(type, context, message);
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  const QString where = context.file ? QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line)
                                     : QString();
  const QString library = context.category ? QString::fromUtf8(context.category) : QString();
  CrashReporter::instance().report(
      QString::fromLatin1(CrashReporter::kFrameworkCrashType),
      CrashReporter::formatFrameworkError(message, library == QLatin1String("default") ? QString() : library,
                                          context.function ? QString::fromUtf8(context.function) : QString(), where));
}

void terminateHandler() {
  QString text = QStringLiteral("terminate called without an active exception");
  if (std::exception_ptr ep = std::current_exception()) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      text = QString::fromUtf8(e.what());
    } catch (...) {
      text = QStringLiteral("unknown exception");
    }
  }
  handleUncaughtError(text, QString());
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}
}  // namespace

void setAiEngineErrorHandler(AiEngineErrorHandler handler) { g_ai_handler = std::move(handler); }

bool handleUncaughtError(const QString& text, const QString& stack) {
  if (g_ai_handler && g_ai_handler(text, stack)) return true;
  CrashReporter::instance().report(QString::fromLatin1(CrashReporter::kPlatformCrashType),
                                   text + QLatin1Char('\n') + stack);
  return false;
}

void installErrorHooks() {
  // A second start in the same process (tests run the program twice) would
  // make the hook its own predecessor and call itself without end.
  const QtMessageHandler previous = qInstallMessageHandler(frameworkMessageHandler);
  if (previous != frameworkMessageHandler) g_previous_handler = previous;
  const std::terminate_handler previousTerminate = std::set_terminate(terminateHandler);
  if (previousTerminate != terminateHandler) g_previous_terminate = previousTerminate;
}

}  // namespace zv
