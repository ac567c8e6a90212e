#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zv {

struct SplashModelCallbacks {
  std::function<void(double fraction, const QString& detail)> onDownloadProgress;
  std::function<void(double fraction)> onLoadProgress;
  std::function<void(const QString& text)> onStatus;
};

// The services the start-up calls, one small function per step. A step
// left empty is a service this program does not hold yet: the sequence
// logs that it skipped it and goes on.
struct SplashSteps {
  std::function<QFuture<void>()> initEngineLib;
  std::function<QFuture<void>()> initSystem;
  std::function<void()> initVideoPlayback;
  std::function<void()> initAppStorage;
  std::function<QFuture<void>()> applyGpuPreference;
  std::function<QFuture<void>()> startPickServer;
  // Writes the version texts to the storage; returns the version name.
  std::function<QString()> writeVersionTexts;
  // Opens the database with its dialogs; false stops the start-up (the
  // status line already says why).
  std::function<QFuture<bool>(std::function<void(const QString&)> status)> openDatabase;
  std::function<QFuture<void>()> initTracking;
  std::function<QFuture<void>()> fetchAndApplySystemConfig;
  std::function<QFuture<void>(SplashModelCallbacks callbacks)> initModels;
  std::function<QFuture<void>()> resetModelLoadedState;
  std::function<QFuture<void>()> syncAfterModelLoad;
  // Records `app_launch` with the duration and the first-launch flag.
  std::function<void(qint64 durationMs, bool firstLaunch)> recordLaunch;
  std::function<bool()> hasLaunched;
  std::function<void()> markLaunched;
  std::function<bool()> hasStoredPhotographer;
  // Telemetry of a failure (AI-engine tag, GPU failure reports).
  std::function<void(std::exception_ptr error)> recordFailure;
  std::function<QString(std::exception_ptr error)> formatError;
};

// The ordered start-up behind the splash, free of widgets: status texts,
// progress, failure and retry. The page draws what it reports and does the
// leaving (window shape and route).
class SplashStartup : public QObject {
  Q_OBJECT
 public:
  enum class Target { Login, Main };

  explicit SplashStartup(SplashSteps steps, QObject* parent = nullptr);

  // First attempt; also the retry before the database was opened.
  void initialize();
  void retryStartup();

  QString statusText() const { return status_text_; }
  QString versionText() const { return version_text_; }
  double downloadProgress() const { return download_progress_; }
  double prepareProgress() const { return prepare_progress_; }
  std::optional<QString> progressDetail() const { return progress_detail_; }
  bool downloading() const { return downloading_; }
  bool preparing() const { return preparing_; }
  bool failed() const { return failed_; }
  bool coreReady() const { return core_ready_; }
  bool leaving() const { return leaving_; }
  // Names of the steps run so far, in order ("skipped:" for empty ones).
  QStringList trace() const { return trace_; }

  // "33%" for 0.333: fraction × 100 limited to 0..100, rounded.
  static QString percentText(double fraction);

 signals:
  void changed();
  // The sequence is done: leave for the login or the main route.
  void leave(SplashStartup::Target target);

 private:
  struct Step;
  void runSteps(QList<Step> steps, int index, std::function<void()> done);
  void continueStartup();
  void finishLaunch();
  void fail(std::exception_ptr error);
  void setStatus(const QString& text);
  QList<Step> coreSteps();
  QList<Step> serviceSteps();

  SplashSteps steps_;
  QString status_text_ = QStringLiteral("正在启动AI实验室...");
  QString version_text_;
  double download_progress_ = 0;
  double prepare_progress_ = 0;
  std::optional<QString> progress_detail_;
  bool downloading_ = false;
  bool preparing_ = false;
  bool failed_ = false;
  bool core_ready_ = false;
  bool leaving_ = false;
  std::optional<QElapsedTimer> launch_stopwatch_;
  QStringList trace_;
  int attempt_ = 0;
};

}  // namespace zv
