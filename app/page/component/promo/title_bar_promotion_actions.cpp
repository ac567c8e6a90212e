/*
 * Handles clicks on the title bar's promotions: the handlers report to the given tracker, then
 * open an address or a dialog. Addresses pass through webAddress, which admits http and https with
 * a host. An album click is tracked even if its address is refused, whereas a refused banner
 * address ends the handler before tracking.
 */
#include "page/component/promo/title_bar_promotion_actions.h"

#include "page/component/promo/official_site_redirect_dialog.h"
#include "service/api/text_setting.h"
#include "page/component/about/version_dialog.h"
#include "service/tracking/tracking_service.h"

#include <QUrl>

namespace zv {

namespace {

// Only web addresses leave the program through these clicks.
std::optional<QUrl> webAddress(const QString& text) {
  // Strict mode rejects malformed text instead of repairing it, so surrounding spaces are trimmed
  // first.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    return std::nullopt;
  }
  return url;
}

}  // namespace

PromotionTracker defaultPromotionTracker() {
  return [](const QString& name, const QString& module, const std::optional<QJsonObject>& props) {
    TrackOptions options;
    options.eventProps = props;
    TrackingService::instance().track(name, module, options);
  };
}

QString albumPromoTarget() {
  return textSetting(kAlbumPromoTargetEnv, kAlbumPromoTargetKey, QString::fromLatin1(kDefaultAlbumPromoTarget));
}
QString albumPromoUrl() { return textSetting(kAlbumPromoUrlEnv, kAlbumPromoUrlKey, QString::fromLatin1(kDefaultAlbumPromoUrl)); }

void onAlbumPromoClicked(const PromotionTracker& track) {
  // Read once, so the event and the browser get the same address.
  const QString url = albumPromoUrl();
  track(QStringLiteral("app_promo_click"), QStringLiteral("app"),
        QJsonObject{{QStringLiteral("target"), albumPromoTarget()}, {QStringLiteral("url"), url}});
  if (const auto address = webAddress(url)) openExternalUrl(*address);
}

void onServicePromoClicked(QWidget* context, const PromotionTracker& track) {
  track(QStringLiteral("app_promo_click"), QStringLiteral("app"), std::nullopt);
  showOfficialSiteRedirectDialog(context);
}

bool onAdBannerClicked(const QString& title, const QString& jumpUrl, const PromotionTracker& track) {
  const auto address = webAddress(jumpUrl);
  if (!address) return false;
  // The event carries jumpUrl as it was given, while the browser gets the trimmed and parsed form.
  track(QStringLiteral("app_ad_click"), QStringLiteral("app"),
        QJsonObject{{QStringLiteral("ad_title"), title}, {QStringLiteral("jump_url"), jumpUrl}});
  return openExternalUrl(*address);
}

}  // namespace zv
