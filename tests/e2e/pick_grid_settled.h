// Whether a pick page's grid is done drawing, for the pick walks.
#pragma once

#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"

namespace zv::e2e {

// Every cell in view has its picture and the watermark its bitmaps.
inline bool pickGridSettled(PickPhotoPage* page) {
  PickPhotoGridCanvas* canvas = page->grid()->canvas();
  if (page->stateText() != QString() || canvas->askedCells() == 0) return false;
  page->grid()->viewport()->repaint();
  return canvas->readyCells() == canvas->askedCells() && canvas->watermark()->settled();
}

}  // namespace zv::e2e
