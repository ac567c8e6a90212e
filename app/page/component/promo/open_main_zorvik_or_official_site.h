// The open action of the remote-pick promotion: the maker's main desktop
// program when it is installed here, else the maker's web site.
#pragma once

#include "page/component/promo/title_bar_promotion_actions.h"

#include <QFuture>
#include <QWidget>

namespace zv {

// Starts the local main program (local_main_program.h) and records
// `app_promo_click` {target "local_app", platform "linux"}. When none
// starts: records `app_promo_click` {target "website"} and opens the web
// site in the browser; if that fails while [context] is still on screen, a
// warning there asks the user to visit the site by hand. Never throws; the
// future finishes when the attempt is over.
QFuture<void> openMainZorvikOrOfficialSite(QWidget* context, const PromotionTracker& track = defaultPromotionTracker());

}  // namespace zv
