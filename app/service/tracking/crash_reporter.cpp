#include "service/tracking/crash_reporter.h"

#include <QDateTime>
#include <QStringList>

namespace zv {

CrashReporter& CrashReporter::instance() {
  static CrashReporter reporter;
  return reporter;
}

void CrashReporter::reset() {
  last_key_.clear();
  last_time_ = 0;
}

void CrashReporter::report(const QString& crashType, const QString& text) {
  const QString key = text.left(kKeyLength);
  const qint64 now = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
  if (key == last_key_ && now - last_time_ < kRepeatWindowMs) return;
  last_key_ = key;
  last_time_ = now;
  if (!sink_) return;
  sink_(QStringLiteral("app_crash"), QStringLiteral("app"),
        QVariantMap{{QStringLiteral("crash_type"), crashType},
                    {QStringLiteral("stack_trace"), truncateReport(text)}});
}

QString CrashReporter::formatFrameworkError(const QString& description, const QString& library,
                                            const QString& context, const QString& stack) {
  QStringList lines{description};
  if (!library.isEmpty()) lines << QStringLiteral("Library: ") + library;
  lines << QStringLiteral("Context: ") + (context.isNull() ? QStringLiteral("null") : context);
  if (!stack.isEmpty()) lines << stack;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace zv
