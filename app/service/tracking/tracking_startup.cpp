#include "service/tracking/tracking_startup.h"

#include "service/api/backend_address.h"
#include "service/api/session_token_vault.h"
#include "service/api/system_config_service.h"
#include "service/api/zorvik_http_overrides.h"
#include "service/tracking/app_database_queue.h"
#include "service/tracking/tracking_service.h"

#include <QCoreApplication>
#include <QDebug>

namespace zv {

QFuture<void> initUsageTracking() {
  ZorvikHttpOverrides::install();
  SessionTokenVault::instance().ready();
  return TrackingService::instance().init(std::make_shared<AppDatabaseQueue>(), [] { return backendBaseUrl(); });
}

void recordAppLaunch(qint64 durationMs, bool firstLaunch) {
  TrackingService::instance().track(
      QStringLiteral("app_launch"), QStringLiteral("app"),
      {{}, {}, durationMs, {}, QJsonObject{{"launch_duration_ms", durationMs}, {"is_first_launch", firstLaunch}}});
}

QFuture<void> fetchAndApplySystemConfig() {
  return SystemConfigService(backendBaseUrl())
      .getConfigMap()
      .then([](const ConfigMap& map) { MyStrings::applySystemConfig(map); })
      .onFailed([](const std::exception& e) { qDebug().noquote() << "[Config] fetch failed:" << e.what(); });
}

}  // namespace zv
