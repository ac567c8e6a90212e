// The right column's adjust panels of the retouch page: the program fills
// the page's buildPanel slot with the colour, portrait and crop panels.
#pragma once

class QWidget;

namespace zv {

class PrProjectDetailPage;
struct PrScreenServices;

void installPrPanelHooks(PrScreenServices& services);

// One builder per panel, each in its own folder. A panel is built once per
// page and follows the page's panelStateChanged.
QWidget* buildPrColorPanel(PrProjectDetailPage& page);
QWidget* buildPrPortraitPanel(PrProjectDetailPage& page);
QWidget* buildPrCropPanel(PrProjectDetailPage& page);

}  // namespace zv
