/*
 * Wires the colour panel's view to the page's project session. Gestures travel outward through two
 * callbacks: a changed state goes to change() and the end of a gesture to commit(), both tagged
 * with the colour panel. In the other direction, panelStateChanged brings the session's state
 * back, together with whether it replaces what the view was showing.
 */
#include <QPointer>

#include "controller/portrait_retouch/pr_project_session.h"
#include "page/portrait_retouch/panels/color/pr_color_adjust_view.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/pr_project_detail_page.h"

namespace zv {

namespace {

// Empty when no photo is current; two empty ids compare equal, so staying without a photo is no
// switch.
std::optional<qint64> currentImageId(const PrProjectSession& session) {
  const std::optional<PrImage> image = session.currentImage();
  return image ? std::optional<qint64>(image->id) : std::nullopt;
}

}  // namespace

QWidget* buildPrColorPanel(PrProjectDetailPage& page) {
  PrProjectSession* session = page.session();
  QPointer<PrProjectSession> guard(session);
  auto* view = new PrColorAdjustView(
      session->currentState(),
      [guard](const PrAdjustState& state) {
        if (guard) guard->change(state, PrPanel::Color);
      },
      [guard] {
        if (guard) guard->commit(PrPanel::Color);
      },
      session->busy());
  // Another photo, or other values, replace the state the panel showed; the
  // same values redrawn keep a drag alive.
  auto shownImage = std::make_shared<std::optional<qint64>>(currentImageId(*session));
  // The view is the connection's context object, so Qt drops the connection when the view is
  // destroyed.
  QObject::connect(&page, &PrProjectDetailPage::panelStateChanged, view,
                   [view, session, shownImage](const PrAdjustState& state, bool disabled) {
                     const std::optional<qint64> image = currentImageId(*session);
                     // Compares with the committed state, not the dragged one, which would differ
                     // during every drag. A switch between photos with equal values still counts
                     // through the id.
                     const bool replaced = image != *shownImage || !prSameAdjustValues(state, view->committedState());
                     *shownImage = image;
                     view->setView(state, disabled, replaced);
                   });
  return view;
}

}  // namespace zv
