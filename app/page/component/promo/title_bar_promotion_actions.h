// What the title bar's promotions and advertisement do when clicked: record
// the usage event, then open the address (or the remote-pick promotion).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

// Records a usage event (name, module code, event properties); by default
// through the tracking service.
using PromotionTracker = std::function<void(const QString&, const QString&, const std::optional<QJsonObject>&)>;
PromotionTracker defaultPromotionTracker();

// The album-layout web product: settings (environment, else storage key,
// else the default).
inline constexpr const char* kAlbumPromoTargetEnv = "ZV_ALBUM_PROMO_TARGET";
inline constexpr const char* kAlbumPromoTargetKey = "album_promo_target";
inline constexpr const char* kDefaultAlbumPromoTarget = "zorvik_album";
inline constexpr const char* kAlbumPromoUrlEnv = "ZV_ALBUM_PROMO_URL";
inline constexpr const char* kAlbumPromoUrlKey = "album_promo_url";
inline constexpr const char* kDefaultAlbumPromoUrl = "https://album.zorvik-ai.com";
QString albumPromoTarget();
QString albumPromoUrl();

// `app_promo_click` {target, url}, then the product in the browser.
void onAlbumPromoClicked(const PromotionTracker& track = defaultPromotionTracker());
// `app_promo_click` without properties, then the remote-pick dialog
// (OfficialSiteRedirectDialog) over the window of [context].
void onServicePromoClicked(QWidget* context, const PromotionTracker& track = defaultPromotionTracker());
// When [jumpUrl] is an address: `app_ad_click` {ad_title, jump_url}, then the
// address in the browser; otherwise nothing. True when it was opened.
bool onAdBannerClicked(const QString& title, const QString& jumpUrl,
                       const PromotionTracker& track = defaultPromotionTracker());

}  // namespace zv
