/*
 * Drives MyApp through its route stack and its window-close path, with labels as pages and an exit
 * action that counts instead of quitting. The fixture opens storage in a temporary folder and
 * installs a plain close question that answers from a flag. The tests then close the window on the
 * splash, in the main shell, and in the main shell during an export. Those that need the shell
 * swap in a guard that returns the route unchanged, because the initial guard sends a run without
 * an account to login.
 */
#include "routes/my_app.h"

#include "routes/app_routes.h"
#include "service/export/running_exports.h"
#include "storage/app_storage.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace zv {
namespace {

class MyAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The override must be set before storage is initialised, so that the tests work in the
    // temporary folder and not in the user's data.
    setAppStorageFolderOverride(dir_.path());
    initAppStorage();
    for (const char* r : {routes::kSplash, routes::kLogin, routes::kApp}) {
      // Each page factory runs long after this loop, so the lambda keeps its own copy of the name.
      const QString name = QString::fromLatin1(r);
      // Plain pages: these tests are about the stack and the close, not the
      // real screens, which need the services started.
      app_.registerRoute(name, [name] {
        auto* page = new QLabel(name);
        page->setObjectName(QStringLiteral("RoutePlaceholderTitle"));
        return page;
      });
    }
    app_.setExitAction([this] { ++exits_; });
    app_.setCloseConfirmer([this](QWidget*, std::function<void()> onConfirm) {
      ++confirms_;
      // Returning without calling onConfirm is how the user's refusal is played.
      if (confirm_) onConfirm();
    });
  }
  void TearDown() override {
    // Storage is let go while its folder still exists: dir_ deletes the folder only when the
    // fixture is destroyed, after TearDown.
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
  }
  QTemporaryDir dir_;
  MyApp app_;
  int exits_ = 0;
  int confirms_ = 0;
  bool confirm_ = false;
};

TEST_F(MyAppTest, GuardSendsEveryRouteButTheSplashToLoginWithoutAnAccount) {
  ASSERT_TRUE(app_.push(QString::fromLatin1(routes::kSplash)));
  EXPECT_EQ(app_.currentRoute(), QStringLiteral("splash"));
  // A redirected call still counts as a success: kApp is asked for, login is shown, and the depth
  // of 1 proves that the splash went too.
  ASSERT_TRUE(app_.replaceAll(QString::fromLatin1(routes::kApp)));
  EXPECT_EQ(app_.currentRoute(), QStringLiteral("login"));
  EXPECT_EQ(app_.depth(), 1);
  auto* title = qobject_cast<QLabel*>(app_.currentPage());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("login"));
  // Unknown routes are refused once past the guard.
  app_.setRouteGuard([](const QString& r) { return r; });
  // With the guard passing names through, the refusal can only come from the missing registration,
  // and the login page stays current.
  EXPECT_FALSE(app_.push(QStringLiteral("nowhere")));
  EXPECT_EQ(app_.currentRoute(), QStringLiteral("login"));
}

TEST_F(MyAppTest, CloseOutsideTheMainShellExitsAtOnce) {
  app_.attachToWindow(&app_);
  app_.push(QString::fromLatin1(routes::kSplash));
  // The entry lets go of the single-instance name on this signal.
  int exiting = 0;
  QObject::connect(&app_, &MyApp::exiting, [&exiting] { ++exiting; });
  // The checks follow without an event loop turn, so this path has to finish inside the call.
  app_.onWindowClose();
  EXPECT_EQ(confirms_, 0);
  EXPECT_EQ(exits_, 1);
  EXPECT_EQ(exiting, 1);
  EXPECT_FALSE(app_.preventClose());
}

TEST_F(MyAppTest, CloseInTheMainShellAsksAndRecordsTheExitOnce) {
  app_.setRouteGuard([](const QString& r) { return r; });
  app_.attachToWindow(&app_);
  app_.replaceAll(QString::fromLatin1(routes::kApp));
  app_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_));

  QStringList events;
  int flushes = 0;
  // Joining both strings lets one list comparison check the name, the second argument and the
  // number of events.
  app_.setExitTracking([&](const QString& e, const QString& m, const QVariantMap&) { events << e + QLatin1Char('/') + m; },
                       [&] {
                         ++flushes;
                         return QtFuture::makeReadyFuture();
                       });
  confirm_ = false;  // "点错了"
  app_.onWindowClose();
  EXPECT_EQ(confirms_, 1);
  EXPECT_EQ(exits_, 0);
  // A refused close must leave no exit event behind, or a later real exit would be recorded twice.
  EXPECT_TRUE(events.isEmpty());

  confirm_ = true;
  app_.onWindowClose();
  // The exit may come on a later event loop turn, as the flush result is a future; hence a wait of
  // up to two seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return exits_ == 1; }, 2000));
  EXPECT_EQ(events, QStringList{QStringLiteral("app_exit/app")});
  EXPECT_EQ(flushes, 1);
}

// A run that ends on its own turn of the event loop once asked to stop, as
// the export does after its current photo.
TEST_F(MyAppTest, CloseDuringAnExportNamesItAndQuitsOnlyAfterItStopped) {
  app_.setRouteGuard([](const QString& r) { return r; });
  app_.attachToWindow(&app_);
  app_.replaceAll(QString::fromLatin1(routes::kApp));
  app_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_));
  QStringList events;
  app_.setExitTracking([&](const QString& e, const QString&, const QVariantMap&) { events << e; },
                       [] { return QtFuture::makeReadyFuture(); });
  QString asked;
  bool stop = false;
  app_.setExportCloseConfirmer([&](QWidget*, const QString& running, std::function<void()> onStop) {
    asked = running;
    if (stop) onStop();
  });
  RunningExports& runs = RunningExports::instance();
  int stops = 0;
  // The stop callback captures id by reference because begin returns the value only after taking
  // the callback.
  int id = 0;
  id = runs.begin(QStringLiteral("人像初修导出"), 12, [&] {
    ++stops;
    // Ending the run 50 ms later leaves a gap after the stop request, in which the test can see
    // that nothing has quit yet.
    QTimer::singleShot(50, [&] { runs.end(id); });
  });
  runs.progress(id, 3);

  app_.onWindowClose();  // "等待完成"
  EXPECT_EQ(asked, QStringLiteral("人像初修导出（已完成 3/12 张）"));
  EXPECT_EQ(confirms_, 0) << "the plain question is not asked while an export runs";
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(exits_, 0);

  stop = true;  // "停止并退出"
  app_.onWindowClose();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(exits_, 0) << "quit before the running photo was put in place";
  // Waiting spins the event loop, which fires the timer, ends the run and so lets the exit go
  // ahead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return exits_ == 1; }, 2000));
  EXPECT_FALSE(runs.isRunning());
  EXPECT_EQ(events, QStringList{QStringLiteral("app_exit")});
}

}  // namespace
}  // namespace zv
