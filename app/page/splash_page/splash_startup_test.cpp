#include "page/splash_page/splash_startup.h"
#include "future_wait.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zv {
namespace {

// A future that completes on a later turn of the event loop, so the
// sequence really has to wait for it.
QFuture<void> later(QStringList* log, const QString& name, const char* error = nullptr) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> f = promise->future();
  QTimer::singleShot(1, [promise, log, name, error] {
    *log << name;
    if (error) promise->setException(std::make_exception_ptr(std::runtime_error(error)));
    promise->finish();
  });
  return f;
}

class SplashStartupTest : public ::testing::Test {
 protected:
  SplashSteps fullSteps() {
    SplashSteps s;
    s.initEngineLib = [this] { return later(&log_, QStringLiteral("engine")); };
    s.initSystem = [this] { return later(&log_, QStringLiteral("system")); };
    s.initVideoPlayback = [this] { log_ << QStringLiteral("video"); };
    s.initAppStorage = [this] { log_ << QStringLiteral("storage"); };
    s.applyGpuPreference = [this] { return later(&log_, QStringLiteral("gpu")); };
    s.startPickServer = [this] { return later(&log_, QStringLiteral("server")); };
    s.writeVersionTexts = [this] {
      log_ << QStringLiteral("version");
      return QStringLiteral("1.2.0");
    };
    s.openDatabase = [this](std::function<void(const QString&)> status) {
      status(QStringLiteral("正在打开数据库..."));
      return later(&log_, QStringLiteral("db")).then([] { return true; });
    };
    s.initTracking = [this] { return later(&log_, QStringLiteral("tracking")); };
    s.fetchAndApplySystemConfig = [this] { return later(&log_, QStringLiteral("config")); };
    s.initModels = [this](SplashModelCallbacks cb) {
      cb.onLoadProgress(0.333);
      statusDuringModels_ = startup_ ? startup_->statusText() + QLatin1Char(' ') + *startup_->progressDetail() : QString();
      return later(&log_, QStringLiteral("models"), modelsError_);
    };
    s.resetModelLoadedState = [this] {
      log_ << QStringLiteral("reset-models");
      return QtFuture::makeReadyFuture();
    };
    s.syncAfterModelLoad = [this] { return later(&log_, QStringLiteral("sync")); };
    s.recordLaunch = [this](qint64, bool first) { log_ << QStringLiteral("launch first=%1").arg(first); };
    s.hasLaunched = [this] { return launched_; };
    s.markLaunched = [this] { launched_ = true; };
    s.hasStoredPhotographer = [this] { return loggedIn_; };
    s.recordFailure = [this](std::exception_ptr) { log_ << QStringLiteral("record-failure"); };
    s.formatError = [](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        return QStringLiteral("F(%1)").arg(QString::fromUtf8(x.what()));
      }
    };
    return s;
  }

  QStringList log_;
  bool launched_ = false;
  bool loggedIn_ = false;
  const char* modelsError_ = nullptr;
  QString statusDuringModels_;
  SplashStartup* startup_ = nullptr;
};

TEST_F(SplashStartupTest, RunsEveryStepInOrderAndLeavesForLogin) {
  SplashStartup startup(fullSteps());
  startup_ = &startup;
  QSignalSpy leave(&startup, &SplashStartup::leave);
  EXPECT_EQ(startup.statusText(), QStringLiteral("正在启动AI实验室..."));
  startup.initialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return leave.count() == 1; }, 5000));
  EXPECT_EQ(log_, (QStringList{"engine", "system", "video", "storage", "gpu", "server", "version", "db", "tracking",
                               "config", "models", "sync", "launch first=1"}));
  EXPECT_EQ(leave.at(0).at(0).value<SplashStartup::Target>(), SplashStartup::Target::Login);
  EXPECT_EQ(startup.statusText(), QStringLiteral("AI引擎已就绪"));
  EXPECT_EQ(startup.versionText(), QStringLiteral("版本 1.2.0"));
  EXPECT_EQ(statusDuringModels_, QStringLiteral("正在准备AI引擎，请稍后... 33%"));
  EXPECT_TRUE(startup.coreReady());
  EXPECT_TRUE(startup.leaving());
  EXPECT_TRUE(launched_);

  // The next start is no first launch and, with an account, goes to main.
  log_.clear();
  loggedIn_ = true;
  SplashStartup second(fullSteps());
  QSignalSpy leave2(&second, &SplashStartup::leave);
  second.initialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return leave2.count() == 1; }, 5000));
  EXPECT_EQ(log_.last(), QStringLiteral("launch first=0"));
  EXPECT_EQ(leave2.at(0).at(0).value<SplashStartup::Target>(), SplashStartup::Target::Main);
}

TEST_F(SplashStartupTest, FailureAfterTheDatabaseRetriesFromTracking) {
  modelsError_ = "download failed";
  SplashStartup startup(fullSteps());
  QSignalSpy leave(&startup, &SplashStartup::leave);
  startup.initialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.failed(); }, 5000));
  EXPECT_EQ(startup.statusText(), QStringLiteral("初始化失败：F(download failed)"));
  EXPECT_FALSE(startup.preparing());
  EXPECT_FALSE(startup.progressDetail().has_value());
  EXPECT_TRUE(log_.contains(QStringLiteral("record-failure")));
  EXPECT_EQ(leave.count(), 0);

  log_.clear();
  modelsError_ = nullptr;
  startup.retryStartup();
  EXPECT_FALSE(startup.failed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return leave.count() == 1; }, 5000));
  EXPECT_EQ(log_, (QStringList{"reset-models", "tracking", "config", "models", "sync", "launch first=1"}));
}

TEST_F(SplashStartupTest, FailureBeforeTheDatabaseRetriesFromTheEngine) {
  SplashSteps steps = fullSteps();
  int systemCalls = 0;
  steps.initSystem = [&] {
    ++systemCalls;
    return later(&log_, QStringLiteral("system"), systemCalls == 1 ? "boom" : nullptr);
  };
  SplashStartup startup(steps);
  QSignalSpy leave(&startup, &SplashStartup::leave);
  startup.initialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.failed(); }, 5000));
  EXPECT_FALSE(startup.coreReady());
  EXPECT_FALSE(log_.contains(QStringLiteral("storage")));
  log_.clear();
  startup.retryStartup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return leave.count() == 1; }, 5000));
  EXPECT_EQ(log_.first(), QStringLiteral("engine"));
}

TEST_F(SplashStartupTest, MissingServicesAreSkippedAndNamedNeverFaked) {
  SplashSteps steps = fullSteps();
  steps.initTracking = nullptr;
  steps.startPickServer = nullptr;
  steps.recordLaunch = nullptr;
  SplashStartup startup(steps);
  QSignalSpy leave(&startup, &SplashStartup::leave);
  startup.initialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return leave.count() == 1; }, 5000));
  EXPECT_TRUE(startup.trace().contains(QStringLiteral("skipped:TrackingService.init")));
  EXPECT_TRUE(startup.trace().contains(QStringLiteral("skipped:Server.startIfEnabled")));
  EXPECT_FALSE(log_.contains(QStringLiteral("tracking")));
}

TEST_F(SplashStartupTest, DatabaseStepThatStopsEndsWithoutFailureOrLeaving) {
  SplashSteps steps = fullSteps();
  steps.openDatabase = [](std::function<void(const QString&)> status) {
    status(QStringLiteral("请安装最新版本后重新启动应用。"));
    return QtFuture::makeReadyFuture(false);
  };
  SplashStartup startup(steps);
  QSignalSpy leave(&startup, &SplashStartup::leave);
  startup.initialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.trace().contains(QStringLiteral("openDatabase")); }, 5000));
  testing_support::processPendingEvents();
  EXPECT_EQ(startup.statusText(), QStringLiteral("请安装最新版本后重新启动应用。"));
  EXPECT_FALSE(startup.failed());
  EXPECT_FALSE(startup.coreReady());
  EXPECT_EQ(leave.count(), 0);
  EXPECT_FALSE(log_.contains(QStringLiteral("tracking")));
}

TEST(SplashStartupText, PercentText) {
  EXPECT_EQ(SplashStartup::percentText(0.333), QStringLiteral("33%"));
  EXPECT_EQ(SplashStartup::percentText(1.7), QStringLiteral("100%"));
  EXPECT_EQ(SplashStartup::percentText(-0.2), QStringLiteral("0%"));
  EXPECT_EQ(SplashStartup::percentText(0.995), QStringLiteral("100%"));
}

}  // namespace
}  // namespace zv
