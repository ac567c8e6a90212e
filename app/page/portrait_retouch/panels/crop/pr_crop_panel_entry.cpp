#include "page/portrait_retouch/panels/pr_panel_hooks.h"

namespace zv {

// Not built yet: the page shows an empty column for this panel.
QWidget* buildPrCropPanel(PrProjectDetailPage&) { return nullptr; }

}  // namespace zv
