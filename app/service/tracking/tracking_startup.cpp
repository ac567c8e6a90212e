/*
 * Connects usage tracking to the running program at start-up and records the launch event.
 */
#include "service/tracking/tracking_startup.h"

#include "service/api/backend_address.h"
#include "service/api/session_token_vault.h"
#include "service/api/zorvik_http_overrides.h"
#include "service/tracking/app_database_queue.h"
#include "service/tracking/tracking_service.h"

#include <QCoreApplication>

namespace zv {

QFuture<void> initUsageTracking() {
  // Goes first because `init` sends the configuration request straight away.
  ZorvikHttpOverrides::install();
  SessionTokenVault::instance().ready();
  return TrackingService::instance().init(std::make_shared<AppDatabaseQueue>(), [] { return backendBaseUrl(); });
}

void recordAppLaunch(qint64 durationMs, bool firstLaunch) {
  // The braces fill `TrackOptions` by position, so its field order matters; before `init` the
  // event is dropped.
  TrackingService::instance().track(
      QStringLiteral("app_launch"), QStringLiteral("app"),
      {{}, {}, durationMs, {}, QJsonObject{{"launch_duration_ms", durationMs}, {"is_first_launch", firstLaunch}}});
}

}  // namespace zv
