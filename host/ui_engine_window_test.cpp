/*
 * Checks two parts of start-up against real Qt objects: the argument list handed to the
 * application, and the life of one window from hidden creation to the end of the event loop. The
 * window test keeps a fixed order, since each stage builds on the state left by the one before:
 * create, first frame, splash shape, close, exit code.
 */
#include "host/command_line.h"
#include "host/ui_engine_window.h"
#include "main/app_main.h"
#include "page/component/window/window_manager.h"
#include "routes/app_routes.h"
#include "routes/my_app.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(CommandLine, DropsProgramPathAndDecodesUtf8) {
  const char* argv[] = {"/opt/zorvik_ai", "照片/张三.jpg", "", "\xff\xfe bad", "--flag"};
  // The empty argument and the one that is not valid UTF-8 both come back as empty strings, so
  // "--flag" keeps its position, index 3 of 4.
  const QStringList args = zv::host::collectArguments(5, argv);
  EXPECT_EQ(args, (QStringList{QStringLiteral("照片/张三.jpg"), QString(), QString(), QStringLiteral("--flag")}));
  EXPECT_TRUE(zv::host::collectArguments(1, argv).isEmpty());
}

// One run of the real start: window created hidden at the host's geometry,
// shown only after the first frame, then given the splash shape.
TEST(UiEngineWindow, ShowsAfterFirstFrameThenTakesSplashShape) {
  qputenv("ZORVIK_AI_INSTANCE_NAME", QByteArray("zv_host_test_") + QByteArray::number(QCoreApplication::applicationPid()));
  const int before = zv::host::Win32Window::liveWindowCount();
  {
    zv::host::UiEngineWindow window(zv::EngineProject{{QStringLiteral("a")}});
    EXPECT_EQ(zv::host::Win32Window::liveWindowCount(), before + 1);
    ASSERT_TRUE(window.Create(QStringLiteral("卓维克-AI实验室"), QPoint(10, 10), QSize(1280, 720)));
    QWidget* top = window.GetHandle();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(zv::host::Win32Window::windowClassRegistered());
    EXPECT_EQ(top->windowTitle(), QStringLiteral("卓维克-AI实验室"));
    EXPECT_EQ(top->geometry(), QRect(10, 10, 1280, 720));
    EXPECT_FALSE(top->isVisible()) << "visible before the application drew anything";

    ASSERT_TRUE(QTest::qWaitFor([&] { return top->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return top->size() == QSize(780, 480); }, 5000));
    EXPECT_TRUE(top->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(top->minimumSize(), QSize(780, 480));
    EXPECT_EQ(top->maximumSize(), QSize(780, 480)) << "splash must not be resizable";
    EXPECT_EQ(top->windowTitle(), QStringLiteral("卓维克-AI实验室"));
    ASSERT_NE(zv::rootApp(), nullptr);
    EXPECT_EQ(zv::rootApp()->currentRoute(), QString::fromLatin1(zv::routes::kSplash));

    // Closing the window ends the event loop with code 0.
    window.SetQuitOnDestroy(true);
    // Queued so that the close happens inside exec(): an exit(0) issued before the loop runs has
    // no effect, and exec() would then not return.
    QTimer::singleShot(0, top, [top] { top->close(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(window.GetHandle(), nullptr);
  }
  EXPECT_EQ(zv::host::Win32Window::liveWindowCount(), before);
  // The flag falls only with the last live window, so this also relies on `before` being 0.
  EXPECT_FALSE(zv::host::Win32Window::windowClassRegistered());
}

}  // namespace
