#pragma once

#include "page/splash_page/splash_startup.h"

#include <QWidget>

#include <functional>

namespace zv {

// The start-up steps bound to the services of this program. Steps whose
// service is not built in stay empty, so the sequence logs them as skipped.
// `page` hosts the database dialogs; `shown` says whether it is on screen.
SplashSteps makeSplashServiceSteps(QWidget* page, std::function<bool()> shown);

// The package's build number for request headers: major × 10000 +
// minor × 100 + patch of the version name.
QString appBuildNumber(const QString& versionName);

}  // namespace zv
