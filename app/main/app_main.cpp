#include "main/app_main.h"

#include "page/component/window/app_view.h"
#include "service/tracking/crash_reporter.h"
#include "service/tracking/error_hooks.h"
#include "main/single_instance.h"
#include "service/api/backend_address.h"
#include "service/api/helper_docs_cache.h"
#include "service/api/zorvik_http_overrides.h"
#include "service/app_restart.h"
#include "page/component/window/window_manager.h"
#include "page/component/controls/dark_look.h"
#include "page/component/controls/tool_tip_look.h"
#include "main/interface_language.h"
#include "page/app/app_shell.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/group_photo_roster/pane/gpr_project_pane.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/smart_pick/sp_project_pane.h"
#include "page/optimal_group_photo/ogp_screen_services.h"
#include "page/inpaint/ip_screen_services.h"
#include "page/portrait_matting/pm_screen_services.h"
#include "page/portrait_retouch/pr_batch_hooks.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/login_page/login_page.h"
#include "page/splash_page/splash_page.h"
#include "page/splash_page/splash_service_steps.h"
#include "page/tools/tools_pane.h"
#include "routes/app_routes.h"
#include "routes/my_app.h"
#include "service/app_data_reset_pending.h"
#include "service/tracking/tracking_service.h"
#include "storage/app_storage.h"
#include "service/errors/ai_engine_error.h"
#include "utils/app_documents_path.h"
#include "page/component/window/desktop_window.h"
#include "controller/main_controller.h"
#include "utils/exception_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPixmapCache>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace zv {

namespace {
QPointer<MyApp> g_root;
SingleInstanceGuard* g_single_instance = nullptr;

// Lets a new start become the first instance at once, while this process
// still winds down after its window closed.
void releaseSingleInstance() {
  delete g_single_instance;
  g_single_instance = nullptr;
}

void ensureDesktopSingleInstance(const QStringList& args) {
  g_single_instance = new SingleInstanceGuard(QString(), qApp);
  if (g_single_instance->ensure(args, [](const QStringList&) { activateMainWindow(); }) ==
      SingleInstanceGuard::Role::HandedOver) {
    std::exit(0);
  }
  // A restarted program must become the first instance, not hand itself
  // over to this one while it ends.
  setBeforeRestartHook(&releaseSingleInstance);
  setWindowHider([] { WindowManager::instance().hide(); });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &releaseSingleInstance);
}

// Before any window: the user learns why on the terminal, and the program
// ends normally instead of aborting on an uncaught error.
void failBeforeWindow(const QString& reason) {
  const QString text = QStringLiteral("卓维克-AI实验室无法启动：") + reason +
                       QStringLiteral("\n请确认主目录下的数据目录（~/.local/share）可以创建和写入：检查其权限和剩余磁盘空间后重新启动。");
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
  qCritical().noquote() << "[STARTUP] 启动失败:" << reason;
  QCoreApplication::exit(1);
}
// Uncaught errors naming an AI-engine failure are recorded as such, not as
// crashes.
bool handleAiEngineError(const QString& text, const QString& stack) {
  const QStringList texts{text};
  if (!isAiEngineInferenceFailed(texts) && !isAiEngineModelLoadFailed(texts)) return false;
  AiEngineErrorTracker::instance().track(texts, QStringLiteral("uncaught"),
                                         stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
  return true;
}

void openStorage() {
  // Older versions kept the container in the data root; the first
  // candidate root holding one is where it was (no write probes needed).
  setLegacyStorageRootProvider([]() -> std::optional<QString> {
    for (const QString& root : listAppDataRootCandidates()) {
      if (QFileInfo::exists(root + QStringLiteral("/zorvik_ai_storage.gs"))) return root;
    }
    return std::nullopt;
  });
  initAppStorage();
}

// After the splash: the dark cover is drawn, two frames later the window
// takes its new shape and the route changes.
void leaveSplash(QPointer<AppView> view, QPointer<MyApp> app, SplashStartup::Target target) {
  auto go = [app, target] {
    if (!app) return;
    if (target == SplashStartup::Target::Main) {
      DesktopWindow::enterMainFromSplash();
      app->replaceAll(QString::fromLatin1(routes::kApp));
    } else {
      DesktopWindow::applyLogin();
      app->replaceAll(QString::fromLatin1(routes::kLogin));
    }
  };
  if (!view) return go();
  view->runAfterNextFrame([view, go] {
    if (view) view->runAfterNextFrame(go);
  });
}

// After a login: the shell, then the main window's shape.
void enterMainRoute(QPointer<MyApp> app) {
  if (app) app->replaceAll(QString::fromLatin1(routes::kApp));
  try {
    DesktopWindow::enterMainFromSplash();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[Login] main window size:" << e.what();
  }
}

// After a logout: the login window's shape, then the login page.
void enterLoginRoute(QPointer<MyApp> app) {
  try {
    DesktopWindow::applyLogin();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] login window size:" << e.what();
  }
  if (app) app->replaceAll(QString::fromLatin1(routes::kLogin));
}

void registerRoutes(MyApp* app, AppView* view) {
  QPointer<AppView> guardedView(view);
  QPointer<MyApp> guardedApp(app);
  app->registerRoute(QString::fromLatin1(routes::kSplash), [guardedView, guardedApp]() -> QWidget* {
    auto* page = new SplashPage;
    QPointer<SplashPage> shown(page);
    page->start(makeSplashServiceSteps(page, [shown] { return !shown.isNull(); }));
    QObject::connect(page, &SplashPage::leaveFor, page,
                     [guardedView, guardedApp](SplashStartup::Target t) { leaveSplash(guardedView, guardedApp, t); });
    return page;
  });
  app->registerRoute(QString::fromLatin1(routes::kLogin), [guardedApp]() -> QWidget* {
    auto* page = new LoginPage;
    QObject::connect(page, &LoginPage::entered, page, [guardedApp] { enterMainRoute(guardedApp); });
    return page;
  });
  app->registerRoute(QString::fromLatin1(routes::kApp), [guardedApp]() -> QWidget* {
    auto* shell = new App;
    QObject::connect(shell, &App::loginRequired, shell, [guardedApp] { enterLoginRoute(guardedApp); });
    return shell;
  });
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
    // A second start brings the window back as it was: restoring it would
    // also take back a maximised main window.
    const MainController* main = MainController::find();
    const bool wasMaximized = main && main->isMaximized() && DesktopWindow::isMaximizable();
    wm.unminimize();
    wm.show();
    if (wasMaximized && !wm.isMaximized()) wm.maximize();
    wm.focus();
  } catch (const std::exception& e) {
    qDebug().noquote() << "activateMainWindow failed: " + QString::fromUtf8(e.what()) + "\n";
  }
}

void appMain(const QStringList& args, AppView* view) {
  ZorvikHttpOverrides::install();
  ensureDesktopSingleInstance(args);
  try {
    installErrorHooks();
    setAiEngineErrorHandler(&handleAiEngineError);
    // A reset asked for before the restart deletes its paths before any data
    // is opened.
    AppDataResetPending::applyIfNeeded();
    openStorage();
  } catch (const std::exception&) {
    if (view && view->window()) view->window()->hide();
    releaseSingleInstance();
    failBeforeWindow(exceptionText(std::current_exception()));
    return;
  }
  // Not awaited: the help links are ready long before anyone clicks one.
  HelperDocsCache::instance().ensureLoaded();

  QPixmapCache::setCacheLimit(static_cast<int>(kImageCacheMaxBytes / 1024));
  installInterfaceTranslations();
  installDarkAppLook();
  installToolTipLook();

  const WindowOptions options = splashWindowOptions();
  auto* app = new MyApp;
  fc::registerFaceClusterPane(fc::defaultFcScreenServices());
  registerGprProjectPane();
  registerPpProjectPane();
  registerSmartPickProjectPane();
  ogp::registerOgpProjectPane(ogp::defaultOgpScreenServices());
  PrScreenServices retouchScreens = defaultPrScreenServices();
  PrBatchHookOptions retouchBatch;
  retouchBatch.retouchService = [] { return &processRetouchService(); };
  installPrBatchHooks(retouchScreens, std::move(retouchBatch));
  installPrPanelHooks(retouchScreens);
  registerPortraitRetouchPane(retouchScreens);
  registerPmProjectPane(defaultPmScreenServices());
  registerIpProjectPane(defaultIpScreenServices());
  registerToolsPane();
  registerRoutes(app, view);
  app->attachToWindow(WindowManager::instance().window());
  QObject::connect(app, &MyApp::exiting, qApp, &releaseSingleInstance);
  app->setExitTracking(
      [](const QString& event, const QString& module, const QVariantMap& props) {
        TrackOptions options;
        options.eventProps = QJsonObject::fromVariantMap(props);
        TrackingService::instance().track(event, module, options);
      },
      [] { return TrackingService::instance().flush(); });
  g_root = app;
  view->setRoot(app);
  app->push(QString::fromLatin1(routes::kSplash));

  // The splash shape is given before the host first shows the window (after
  // the first frame): the window is mapped once, already frameless. Under a
  // window manager, taking the title bar off a shown window re-creates it
  // hidden, which flashed an empty decorated frame and once lost the window.
  WindowManager& wm = WindowManager::instance();
  wm.waitUntilReadyToShow(options, [&wm] { wm.setResizable(false); });
  QPointer<AppView> guardedView(view);
  view->runAfterNextFrame([guardedView] {
    if (!guardedView) return;
    guardedView->runAfterNextFrame([] {
      WindowManager& shown = WindowManager::instance();
      shown.show();
      shown.focus();
    });
  });
}

}  // namespace zv
