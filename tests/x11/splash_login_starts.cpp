// The real program started thirty times on an X server under a window
// manager (openbox), watched from outside through the X server itself: each
// start must map the splash window (780 x 480, never with a window-manager
// frame) and then the login window, and must never show a decorated frame.
// Needs an X server (DISPLAY; CI runs it under xvfb-run with the label x11)
// and openbox when no window manager runs yet; skips, saying why, otherwise.
#include "exit_watchdog.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online_service/online_service_stand_in.h"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A single failed start fails the test, since the tally at the end must equal this number.
constexpr int kStarts = 30;
constexpr int kStartTimeoutMs = 90000;

// unique_ptr calls this only for a non-null pointer, so a display that failed to open is never
// passed to XCloseDisplay.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Reads a window property as a list of numbers. A missing property, a failed read or a format
// other than 32 gives an empty list, so callers need no separate error path. Xlib hands out format
// 32 items as C longs, 8 bytes each on 64-bit Linux, hence unsigned long and not a 32-bit type. At
// most 1024 values are read.
std::vector<unsigned long> cardinals(Display* d, Window w, const char* name) {
  std::vector<unsigned long> out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // True asks for the atom only if it already exists; None then means that no client has used the
  // name yet.
  const Atom atom = XInternAtom(d, name, True);
  if (atom == None) return out;
  if (XGetWindowProperty(d, w, atom, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + count);
  }
  // Xlib may have allocated data even when the format was not the wanted one, so it is freed
  // outside the check above.
  if (data) XFree(data);
  return out;
}

bool windowManagerRuns(Display* d) {
  return !cardinals(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").empty();
}

// One look at the program's managed windows.
struct Seen {
  bool viewable = false;
  int width = 0, height = 0;
  bool framed = false;  // the window manager drew a frame around it
};

// Xlib's default handler ends the process on an error. A window can vanish between being listed
// and being queried, and that must only make the query fail.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Goes from the window manager's client list to the windows whose _NET_WM_PID is pid, so windows
// without that property are left out.
std::vector<Seen> lookAt(Display* d, qint64 pid) {
  std::vector<Seen> out;
  for (unsigned long w : cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST")) {
    const std::vector<unsigned long> owner = cardinals(d, w, "_NET_WM_PID");
    if (owner.empty() || qint64(owner[0]) != pid) continue;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) continue;
    Seen s;
    s.viewable = a.map_state == IsViewable;
    s.width = a.width;
    s.height = a.height;
    // The extents are the left, right, top and bottom widths: 1, 1, 20, 1 counts as framed, while
    // 0, 0, 0, 0 or a missing property does not.
    const std::vector<unsigned long> extents = cardinals(d, w, "_NET_FRAME_EXTENTS");
    for (unsigned long e : extents) s.framed = s.framed || e != 0;
    out.push_back(s);
  }
  return out;
}

// Waits while still handling this process's Qt events, which a plain sleep would hold up.
void turnLoop(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QThread::msleep(2);
  }
}

class SplashLoginStarts : public ::testing::Test {
 protected:
  // Runs after a skip or a failed ASSERT too. A window manager that was already there is left
  // alone, because wm_ was then never started.
  void TearDown() override {
    if (wm_.state() != QProcess::NotRunning) {
      wm_.terminate();
      wm_.waitForFinished(5000);
    }
  }
  QProcess wm_;
};

TEST_F(SplashLoginStarts, EveryStartShowsTheSplashFramelessThenTheLogin) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server: DISPLAY is not set (run under xvfb-run)";
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) GTEST_SKIP() << "no X server answers on DISPLAY=" << qgetenv("DISPLAY").constData();
  XSetErrorHandler(ignoreErrors);
  Display* d = display.get();
  if (!windowManagerRuns(d)) {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) GTEST_SKIP() << "no window manager runs and openbox is not installed";
    wm_.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm_.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!windowManagerRuns(d) && waited.elapsed() < 10000) turnLoop(50);
    ASSERT_TRUE(windowManagerRuns(d)) << "openbox did not take the screen";
  }
  const QString program = QStringLiteral(ZV_BIN_DIR "/zorvik_ai");
  ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();

  zv::standin::OnlineServiceStandIn service;
  ASSERT_TRUE(service.start(0));
  QString error;
  ASSERT_TRUE(service.serveModelFiles(zv::standin::defaultModelCacheDir(), &error)) << error.toStdString();
  QTemporaryDir home;  // one home: the models are fetched by the first start only
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The XDG folders are set as well as HOME, because values inherited from the caller would
  // otherwise take precedence over it.
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("ZV_BACKEND_BASE_URL"), service.baseUrl());
  env.insert(QStringLiteral("ZORVIK_AI_INSTANCE_NAME"), QStringLiteral("zv_x11_starts_%1").arg(QCoreApplication::applicationPid()));

  int good = 0;
  for (int start = 1; start <= kStarts; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    bool splash = false, login = false, framed = false, loginBeforeSplash = false;
    QElapsedTimer clock;
    clock.start();
    qint64 splashMs = -1, loginMs = -1;
    // Ends at the login window, at the timeout or when the program exits, so frames drawn after
    // the login is seen are not noticed.
    while (!login && clock.elapsed() < kStartTimeoutMs && app.state() == QProcess::Running) {
      for (const Seen& s : lookAt(d, app.processId())) {
        // A frame counts even on a window about to be hidden again.
        framed = framed || s.framed;
        if (!s.viewable) continue;
        // Windows are told apart by size alone, so a change to either window's size must be made
        // here too.
        if (s.width == 780 && s.height == 480 && !splash) {
          splash = true;
          splashMs = clock.elapsed();
        } else if (s.width == 1280 && s.height == 720) {
          // The client list runs from the oldest window to the newest, so a splash and a login
          // first seen in the same look still count in the right order.
          if (!splash) loginBeforeSplash = true;
          login = true;
          loginMs = clock.elapsed();
        }
      }
      turnLoop(5);
    }
    // Read only when the program ended by itself, to explain the failures below; otherwise the
    // messages carry no output.
    const QByteArray output = app.state() == QProcess::Running ? QByteArray() : app.readAll();
    app.terminate();
    // Each start must be gone before the next, which uses the same home and instance name. The
    // wait also returns false for a program that had already ended, where kill() has no effect.
    if (!app.waitForFinished(10000)) {
      app.kill();
      app.waitForFinished(5000);
    }
    EXPECT_TRUE(splash) << "no splash window was mapped " << output.right(2000).constData();
    EXPECT_TRUE(login) << "no login window followed " << output.right(2000).constData();
    EXPECT_FALSE(loginBeforeSplash);
    EXPECT_FALSE(framed) << "a window-manager frame was drawn around the window";
    if (splash && login && !framed && !loginBeforeSplash) ++good;
    // A time of -1 ms means that window was never seen.
    std::printf("[x11 starts] start %d: splash at %lld ms, login at %lld ms%s\n", start,
                static_cast<long long>(splashMs), static_cast<long long>(loginMs), framed ? ", framed" : "");
    std::fflush(stdout);
  }
  std::printf("[x11 starts] %d of %d starts showed the splash and then the login\n", good, kStarts);
  EXPECT_EQ(good, kStarts);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  // Called after the last test, so the long waits within the starts are already over.
  zv::testing_support::armExitWatchdog();
  return failed;
}
