/*
 * Tries the local main program first and falls back to the web site, recording which of the two
 * was chosen. Everything happens inside the call, and the future handed back is already finished.
 * Exceptions are logged and go no further, and the context is held weakly because it is needed
 * only for a late warning.
 */
#include "page/component/promo/open_main_zorvik_or_official_site.h"

#include "page/component/promo/local_main_program.h"
#include "page/component/about/version_dialog.h"
#include "page/component/feedback/view_util.h"
#include "service/api/backend_address.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QUrl>

namespace zv {

namespace {

QFuture<void> finished() {
  QPromise<void> done;
  done.start();
  done.finish();
  return done.future();
}

// An empty tracker is allowed. Standard exceptions stop here, so a failed recording does not keep
// the web site from opening.
void trackSafe(const PromotionTracker& track, const QJsonObject& props) {
  try {
    if (track) track(QStringLiteral("app_promo_click"), QStringLiteral("app"), props);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[Promo] click not recorded:" << e.what();
  }
}

// The log line is written in any case of failure, while the info bar also needs a context that
// still exists and is mounted.
void openWebsite(const QPointer<QWidget>& context) {
  const QString site = officialSiteUrl();
  if (openExternalUrl(QUrl(site))) return;
  qWarning().noquote() << "[Promo] browser did not open" << site;
  if (!isMounted(context.data())) return;
  ViewUtil::showInfoBar({.content = QStringLiteral("无法打开浏览器，请手动访问官网：%1").arg(site),
                         .title = std::nullopt,
                         .severity = InfoBarSeverity::warning,
                         .seconds = std::nullopt,
                         .context = context});
}

}  // namespace

QFuture<void> openMainZorvikOrOfficialSite(QWidget* context, const PromotionTracker& track) {
  const QPointer<QWidget> guard(context);
  try {
    // The click is recorded after the start, so local_app means a program was launched. The
    // website click is recorded before opening and counts even if the browser fails.
    if (startLocalMainProgram()) {
      trackSafe(track, {{QStringLiteral("target"), QStringLiteral("local_app")},
                        {QStringLiteral("platform"), QStringLiteral("linux")}});
      return finished();
    }
    trackSafe(track, {{QStringLiteral("target"), QStringLiteral("website")}});
    openWebsite(guard);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[Promo] opening the main program or the web site failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "[Promo] opening the main program or the web site failed";
  }
  return finished();
}

}  // namespace zv
