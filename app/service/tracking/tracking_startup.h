// What start-up calls for usage tracking and the online service.
#pragma once

#include <QFuture>

namespace zv {

// Installs the HTTP client, loads the session token, and initialises usage
// tracking on the application database with the configured base address.
QFuture<void> initUsageTracking();
// Records `app_launch` with its duration and first-launch flag.
void recordAppLaunch(qint64 durationMs, bool firstLaunch);

}  // namespace zv
