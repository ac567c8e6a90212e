/*
 * Builds the portrait panel and closes its loop with the session: slider steps go to change,
 * gesture ends to commit, and the page's panelStateChanged brings the resulting state back through
 * setView.
 */
#include <QPointer>

#include "controller/portrait_retouch/pr_project_session.h"
#include "page/portrait_retouch/panels/portrait/pr_portrait_panel.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/pr_project_detail_page.h"

namespace zv {

QWidget* buildPrPortraitPanel(PrProjectDetailPage& page) {
  // QPointer turns null when the session is destroyed, so a late callback does nothing.
  QPointer<PrProjectSession> session(page.session());
  auto* panel = new PrPortraitPanel(
      session->currentState(),
      [session](const PrAdjustState& state) {
        if (session) session->change(state, PrPanel::Portrait);
      },
      [session] {
        if (session) session->commit(PrPanel::Portrait);
      },
      session->busy());
  QObject::connect(&page, &PrProjectDetailPage::panelStateChanged, panel,
                   [panel](const PrAdjustState& state, bool disabled) { panel->setView(state, disabled); });
  return panel;
}

}  // namespace zv
