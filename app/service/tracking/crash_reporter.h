#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace zv {

// Records crashes as `app_crash` usage events, once per distinct crash
// (same first 300 characters) per minute.
class CrashReporter {
 public:
  using Sink = std::function<void(const QString& event, const QString& module, const QVariantMap& properties)>;
  using Clock = std::function<qint64()>;

  static constexpr int kKeyLength = 300;
  static constexpr int kMaxReportLength = 2000;
  static constexpr qint64 kRepeatWindowMs = 60000;
  static constexpr const char* kFrameworkCrashType = "framework_error";
  static constexpr const char* kPlatformCrashType = "platform_error";

  static CrashReporter& instance();

  // Where the events go; until usage tracking is up there is no sink and
  // the event is dropped, as tracking itself would drop it.
  void setSink(Sink sink) { sink_ = std::move(sink); }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  void report(const QString& crashType, const QString& text);
  void reset();

  static QString truncateReport(const QString& text) { return text.left(kMaxReportLength); }
  // The framework error's lines: description, library, context, stack.
  static QString formatFrameworkError(const QString& description, const QString& library,
                                      const QString& context, const QString& stack);

 private:
  Sink sink_;
  Clock clock_;
  QString last_key_;
  qint64 last_time_ = 0;
};

}  // namespace zv
