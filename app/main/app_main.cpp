#include "main/app_main.h"

#include "main/app_view.h"
#include "main/crash_reporter.h"
#include "main/error_hooks.h"
#include "main/single_instance.h"
#include "main/window_manager.h"
#include "page/splash_page/splash_page.h"
#include "routes/app_routes.h"
#include "routes/my_app.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPixmapCache>
#include <QPointer>

#include <cstdlib>

namespace zv {

namespace {
QPointer<MyApp> g_root;
SingleInstanceGuard* g_single_instance = nullptr;

void ensureDesktopSingleInstance(const QStringList& args) {
  g_single_instance = new SingleInstanceGuard(QString(), qApp);
  if (g_single_instance->ensure(args, [](const QStringList&) { activateMainWindow(); }) ==
      SingleInstanceGuard::Role::HandedOver) {
    std::exit(0);
  }
}
}  // namespace

WindowOptions splashWindowOptions() {
  WindowOptions o;
  o.size = QSize(780, 480);
  o.center = true;
  o.minimumSize = QSize(780, 480);
  o.skipTaskbar = false;
  o.title = QStringLiteral("卓维克-AI实验室");
  o.titleBarHidden = true;
  o.windowButtonsHidden = true;
  return o;
}

MyApp* rootApp() { return g_root.data(); }

void activateMainWindow() {
  try {
    WindowManager& wm = WindowManager::instance();
    if (wm.isMinimized()) wm.restore();
    wm.show();
    wm.focus();
  } catch (const std::exception& e) {
    qDebug().noquote() << "activateMainWindow failed: " + QString::fromUtf8(e.what()) + "\n";
  }
}

void appMain(const QStringList& args, AppView* view) {
  // The HTTP client overrides, the pending data reset, the storage and the
  // help-document preload join these steps as their services land.
  ensureDesktopSingleInstance(args);
  installErrorHooks();

  QPixmapCache::setCacheLimit(static_cast<int>(kImageCacheMaxBytes / 1024));

  const WindowOptions options = splashWindowOptions();
  auto* app = new MyApp;
  app->registerRoute(QString::fromLatin1(routes::kSplash), [] { return new SplashPage; });
  g_root = app;
  view->setRoot(app);
  app->push(QString::fromLatin1(routes::kSplash));

  // The host shows the window after the first frame; the splash shape
  // follows the frame after that.
  QPointer<AppView> guardedView(view);
  view->runAfterNextFrame([guardedView, options] {
    if (!guardedView) return;
    guardedView->runAfterNextFrame([options] {
      WindowManager& wm = WindowManager::instance();
      wm.waitUntilReadyToShow(options, [&wm] {
        wm.setResizable(false);
        wm.show();
        wm.focus();
      });
    });
  });
}

}  // namespace zv
