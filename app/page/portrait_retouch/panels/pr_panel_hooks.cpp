/*
 * Stores a function in the services that picks the panel builder by PrPanel value; install it
 * before a panel is requested, and expect null for other values.
 */
#include "page/portrait_retouch/panels/pr_panel_hooks.h"

#include "page/portrait_retouch/pr_screen_services.h"

namespace zv {

void installPrPanelHooks(PrScreenServices& services) {
  services.hooks.buildPanel = [](PrProjectDetailPage& page, PrPanel panel) -> QWidget* {
    switch (panel) {
      case PrPanel::Color:
        return buildPrColorPanel(page);
      case PrPanel::Portrait:
        return buildPrPortraitPanel(page);
      case PrPanel::Crop:
        return buildPrCropPanel(page);
    }
    return nullptr;
  };
}

}  // namespace zv
