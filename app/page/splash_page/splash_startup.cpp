#include "page/splash_page/splash_startup.h"

#include "utils/future_chain.h"

#include <QDebug>
#include <QPointer>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

QFuture<bool> ready(bool value) { return QtFuture::makeReadyFuture(value); }

QFuture<bool> asBool(QFuture<void> f) {
  return f.then([] { return true; });
}

void startupLine(const QString& step, qint64 ms) {
  qInfo().noquote() << QStringLiteral("[STARTUP] ") + step + QLatin1Char(' ') + QString::number(ms) +
                           QStringLiteral("ms");
}

}  // namespace

struct SplashStartup::Step {
  QString name;
  QString status;  // empty: keep the status line
  bool present = false;
  std::function<QFuture<bool>()> run;
};

SplashStartup::SplashStartup(SplashSteps steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {}

QString SplashStartup::percentText(double fraction) {
  const double pct = std::clamp(fraction * 100.0, 0.0, 100.0);
  return QString::number(static_cast<int>(std::lround(pct))) + QLatin1Char('%');
}

void SplashStartup::setStatus(const QString& text) {
  status_text_ = text;
  emit changed();
}

QList<SplashStartup::Step> SplashStartup::coreSteps() {
  SplashSteps& s = steps_;
  QList<Step> list;
  list << Step{QStringLiteral("initEngineLib"), QStringLiteral("正在加载核心引擎..."), bool(s.initEngineLib),
               [&s] { return asBool(s.initEngineLib()); }};
  list << Step{QStringLiteral("initSystem"), QStringLiteral("正在初始化系统组件..."), bool(s.initSystem),
               [&s] { return asBool(s.initSystem()); }};
  list << Step{QStringLiteral("initVideoPlayback"), {}, bool(s.initVideoPlayback),
               [&s] {
                 s.initVideoPlayback();
                 return ready(true);
               }};
  list << Step{QStringLiteral("initAppStorage"), {}, bool(s.initAppStorage), [&s] {
                 s.initAppStorage();
                 return ready(true);
               }};
  list << Step{QStringLiteral("applyForModelLoad"), {}, bool(s.applyGpuPreference),
               [&s] { return asBool(s.applyGpuPreference()); }};
  list << Step{QStringLiteral("Server.startIfEnabled"), {}, bool(s.startPickServer),
               [&s] { return asBool(s.startPickServer()); }};
  list << Step{QStringLiteral("writeVersionTexts"), {}, bool(s.writeVersionTexts), [this] {
                 version_text_ = QStringLiteral("版本 ") + steps_.writeVersionTexts();
                 emit changed();
                 return ready(true);
               }};
  list << Step{QStringLiteral("openDatabase"), {}, bool(s.openDatabase), [this] {
                 return steps_.openDatabase([this](const QString& text) { setStatus(text); });
               }};
  return list;
}

QList<SplashStartup::Step> SplashStartup::serviceSteps() {
  SplashSteps& s = steps_;
  QList<Step> list;
  list << Step{QStringLiteral("TrackingService.init"), QStringLiteral("正在初始化服务..."), bool(s.initTracking),
               [&s] { return asBool(s.initTracking()); }};
  list << Step{QStringLiteral("getConfigMap"), QStringLiteral("正在拉取系统配置..."),
               bool(s.fetchAndApplySystemConfig), [&s] { return asBool(s.fetchAndApplySystemConfig()); }};
  list << Step{QStringLiteral("initModels"), {}, bool(s.initModels), [this] {
                 QPointer<SplashStartup> self(this);
                 SplashModelCallbacks cb;
                 cb.onDownloadProgress = [self](double fraction, const QString& detail) {
                   if (!self) return;
                   self->downloading_ = true;
                   self->preparing_ = false;
                   self->download_progress_ = fraction;
                   self->progress_detail_ = detail;
                   self->setStatus(QStringLiteral("正在下载模型文件..."));
                 };
                 cb.onLoadProgress = [self](double fraction) {
                   if (!self) return;
                   self->preparing_ = true;
                   self->downloading_ = false;
                   self->prepare_progress_ = fraction;
                   self->progress_detail_ = percentText(fraction);
                   self->setStatus(QStringLiteral("正在准备AI引擎，请稍后..."));
                 };
                 cb.onStatus = [self](const QString& text) {
                   if (!self) return;
                   self->downloading_ = false;
                   self->preparing_ = false;
                   self->progress_detail_.reset();
                   self->setStatus(text);
                 };
                 return asBool(steps_.initModels(cb));
               }};
  list << Step{QStringLiteral("syncAfterModelLoad"), {}, bool(s.syncAfterModelLoad),
               [&s] { return asBool(s.syncAfterModelLoad()); }};
  return list;
}

void SplashStartup::runSteps(QList<Step> steps, int index, std::function<void()> done) {
  if (index >= steps.size()) {
    done();
    return;
  }
  const Step step = steps.at(index);
  if (!step.status.isEmpty()) setStatus(step.status);
  if (!step.present) {
    qWarning().noquote() << QStringLiteral("[STARTUP] ") + step.name +
                                QStringLiteral(" skipped: its service is not built into this program");
    trace_ << QStringLiteral("skipped:") + step.name;
    runSteps(std::move(steps), index + 1, std::move(done));
    return;
  }
  trace_ << step.name;
  const int attempt = attempt_;
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  QFuture<bool> future;
  try {
    future = step.run();
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  whenFinished(
      this, future,
      [this, steps, index, done, attempt, timer, name = step.name](bool goOn) mutable {
        if (attempt != attempt_) return;
        startupLine(name, timer->elapsed());
        if (!goOn) return;
        runSteps(std::move(steps), index + 1, std::move(done));
      },
      [this, attempt](std::exception_ptr error) {
        if (attempt != attempt_) return;
        fail(error);
      });
}

void SplashStartup::initialize() {
  ++attempt_;
  launch_stopwatch_.emplace();
  launch_stopwatch_->start();
  failed_ = false;
  emit changed();
  runSteps(coreSteps(), 0, [this] {
    core_ready_ = true;
    emit changed();
    continueStartup();
  });
}

void SplashStartup::continueStartup() {
  runSteps(serviceSteps(), 0, [this] { finishLaunch(); });
}

void SplashStartup::finishLaunch() {
  const qint64 ms = launch_stopwatch_ ? launch_stopwatch_->elapsed() : 0;
  try {
    const bool first = steps_.hasLaunched ? !steps_.hasLaunched() : true;
    if (steps_.recordLaunch) {
      steps_.recordLaunch(ms, first);
    } else {
      qWarning().noquote() << "[STARTUP] app_launch skipped: usage tracking is not built into this program";
    }
    if (steps_.markLaunched) steps_.markLaunched();
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  startupLine(QStringLiteral("app_launch"), ms);
  trace_ << QStringLiteral("app_launch");
  setStatus(QStringLiteral("AI引擎已就绪"));
  const bool toMain = steps_.hasStoredPhotographer && steps_.hasStoredPhotographer();
  leaving_ = true;
  emit changed();
  emit leave(toMain ? Target::Main : Target::Login);
}

void SplashStartup::fail(std::exception_ptr error) {
  if (steps_.recordFailure) {
    try {
      steps_.recordFailure(error);
    } catch (const std::exception& e) {
      qWarning().noquote() << "记录启动失败时出错: " + QString::fromUtf8(e.what());
    }
  }
  const QString text = steps_.formatError ? steps_.formatError(error) : QStringLiteral("未知错误，请重试");
  failed_ = true;
  downloading_ = false;
  preparing_ = false;
  progress_detail_.reset();
  setStatus(QStringLiteral("初始化失败：") + text);
}

void SplashStartup::retryStartup() {
  if (!core_ready_) {
    initialize();
    return;
  }
  ++attempt_;
  if (!launch_stopwatch_) {
    launch_stopwatch_.emplace();
    launch_stopwatch_->start();
  }
  failed_ = false;
  downloading_ = false;
  preparing_ = false;
  progress_detail_.reset();
  emit changed();
  if (!steps_.resetModelLoadedState) return continueStartup();
  const int attempt = attempt_;
  whenFinished(
      this, steps_.resetModelLoadedState(),
      [this, attempt] {
        if (attempt == attempt_) continueStartup();
      },
      [this, attempt](std::exception_ptr e) {
        if (attempt == attempt_) fail(e);
      });
}

}  // namespace zv

#include "moc_splash_startup.cpp"
