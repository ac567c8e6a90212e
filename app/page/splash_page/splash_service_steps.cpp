#include "page/splash_page/splash_service_steps.h"
#include "service/pick_server/server.h"

#include "service/performance_settings.h"

#include "page/splash_page/database_open_flow.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/api/backend_address.h"
#include "service/api/photog.h"
#include "service/api/system_config_service.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/model/model_init_manager.h"
#include "service/tracking/tracking_service.h"
#include "service/tracking/tracking_startup.h"
#include "storage/app_storage.h"
#include "storage/storage_values.h"
#include "service/errors/ai_engine_error.h"
#include "service/errors/error_format.h"
#include "utils/future_chain.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QStringList>

namespace zv {

namespace {

QString versionName() { return QStringLiteral(ZV_APP_VERSION); }

void trackSplashEvent(const QString& event, const QString& module, const QVariantMap& props) {
  TrackOptions options;
  options.eventProps = QJsonObject::fromVariantMap(props);
  TrackingService::instance().track(event, module, options);
}

}  // namespace

QString appBuildNumber(const QString& name) {
  const QStringList parts = name.split(QLatin1Char('.'));
  int n = 0;
  for (int i = 0; i < 3; ++i) n = n * 100 + (i < parts.size() ? parts[i].toInt() : 0);
  return QString::number(n);
}

SplashSteps makeSplashServiceSteps(QWidget* page, std::function<bool()> shown) {
  QPointer<QWidget> ctx(page);
  SplashSteps s;
  s.initEngineLib = [] { return initEngineLib(); };
  s.initSystem = [] { return initSystem().then([](const QString&) {}); };
  // Qt Multimedia needs no start-up of its own.
  s.initVideoPlayback = [] {};
  s.initAppStorage = [] { initAppStorage(); };
  // The user's choice; the GPU while the user never chose.
  s.applyGpuPreference = [] { return PerformanceSettings::applyForModelLoad(); };
  s.writeVersionTexts = [] {
    const QString name = versionName();
    storage_values::writeVersionTexts(appBuildNumber(name), name, QStringLiteral("windows"));
    return name;
  };
  s.openDatabase = [ctx, shown](std::function<void(const QString&)> status) {
    auto* flow = new DatabaseOpenFlow(DatabaseOpenHooks::defaults(ctx), std::move(status), shown, ctx);
    QFuture<bool> f = flow->run();
    return f.then(flow, [flow](bool open) {
      flow->deleteLater();
      return open;
    });
  };
  s.initTracking = [] {
    return initUsageTracking().then([] { AiEngineErrorTracker::instance().setSink(&trackSplashEvent); });
  };
  // A failed fetch applies the empty map, as the backend would have sent nothing.
  s.fetchAndApplySystemConfig = [] {
    return recoverWith(SystemConfigService(backendBaseUrl()).getConfigMap(), ConfigMap(),
                       [](const char* e) { qDebug().noquote() << "[Config] fetch failed:" << e; })
        // The configuration objects live on the event loop's thread.
        .then(QCoreApplication::instance(), [](const ConfigMap& map) {
          // The server passes the map on to the application's texts too.
          if (Server* server = Server::registered()) {
            server->applySystemConfig(map);
          } else {
            MyStrings::applySystemConfig(map);
          }
          AiInpaintRemoteConfig::instance().apply(map);
        });
  };
  // One server for the whole run; it listens only while its switch is on.
  s.startPickServer = [] {
    if (!Server::registered()) (new Server(Server::Deps{}, QCoreApplication::instance()))->registerPermanently();
    return Server::registered()->startIfEnabled().future();
  };
  s.initModels = [](SplashModelCallbacks cb) {
    return ModelInitManager::instance().prepareAll(cb.onDownloadProgress, cb.onLoadProgress, cb.onStatus);
  };
  s.resetModelLoadedState = [] { return ModelInitManager::instance().resetLoadedState(); };
  s.syncAfterModelLoad = [] { return PerformanceSettings::syncAfterModelLoad(); };
  s.recordLaunch = [](qint64 ms, bool first) { recordAppLaunch(ms, first); };
  s.hasLaunched = [] { return storage_values::hasLaunched(); };
  s.markLaunched = [] { storage_values::markLaunched(); };
  s.hasStoredPhotographer = [] { return Photog::getFromLocal().has_value(); };
  s.recordFailure = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      if (isAiEngineInferenceFailed(e) || isAiEngineModelLoadFailed(e)) trackAiEngineError(e, QStringLiteral("splash"));
    } catch (...) {
    }
    // GPU inference failures behind the error reach the usage queue now,
    // not at the next drain; the status line does not wait for them.
    TrackingService::instance().flushGpuReports(true);
  };
  s.formatError = [](std::exception_ptr error) { return formatUserError(error); };
  return s;
}

}  // namespace zv
