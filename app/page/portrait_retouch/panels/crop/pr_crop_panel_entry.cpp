#include <QPointer>

#include <memory>

#include "controller/portrait_retouch/pr_project_session.h"
#include "page/portrait_retouch/panels/crop/pr_crop_tool_view.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/pr_project_detail_page.h"

namespace zv {

QWidget* buildPrCropPanel(PrProjectDetailPage& page) {
  QPointer<PrProjectSession> session(page.session());
  auto* view = new PrCropToolView(
      [session](const CropConfirmResult& result) {
        if (session) session->confirmCrop(result);
      },
      [session] {
        if (session) session->leaveCropMode();
      });
  // The panel lives as long as the page; each entry into crop mode starts
  // it afresh from the photo's committed state, as a new panel would.
  auto wasShown = std::make_shared<bool>(false);
  QObject::connect(&page, &PrProjectDetailPage::panelStateChanged, view,
                   [view, session, wasShown](const PrAdjustState& state, bool) {
                     if (!session) return;
                     const bool shown = session->currentPanel() == PrPanel::Crop;
                     if (shown) {
                       const QSize size = session->imageSize();
                       view->setInputs(state, size.width(), size.height(), !*wasShown);
                     }
                     *wasShown = shown;
                   });
  return view;
}

}  // namespace zv
