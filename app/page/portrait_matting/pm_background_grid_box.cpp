#include "page/portrait_matting/pm_background_grid_box.h"

#include "page/portrait_matting/pm_background_grid.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zv {

PmBackgroundGridBox::PmBackgroundGridBox(QScrollArea* area, QWidget* parent) : QWidget(parent), area_(area) {
  area_->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void PmBackgroundGridBox::resizeEvent(QResizeEvent*) {
  // The grid's width is the box's, less the bar once the grid scrolls; the
  // bar keeps its room while its thumb hides.
  int gridWidth = width();
  if (PmBackgroundGrid::heightForGridWidth(gridWidth) > height()) {
    gridWidth -= area_->verticalScrollBar()->sizeHint().width();
  }
  area_->setGeometry(0, 0, width(), PmBackgroundGrid::wholeRowsHeight(gridWidth, height()));
}

}  // namespace zv

#include "moc_pm_background_grid_box.cpp"
