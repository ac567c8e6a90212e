// Hover effects that end by themselves but are not animations a window
// owns: a pick cell's zoom under the pointer (its animations are members),
// and a photo tile's hover preview waiting on its delay before its card
// opens.
#pragma once

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include "page/component/face_cluster/photo_hover_preview.h"
#include "page/pick_photo/grid/pick_cell_hover_zoom.h"

namespace zv::testing_support {

// Whether within [root] a pick cell zooms in or back, or a hover preview
// waits to open: the pointer rests on a tile, and its card shows once the
// wait ends.
inline bool hoverUnderWay(const QWidget* root) {
  for (PickCellHoverZoom* zoom : root->findChildren<PickCellHoverZoom*>()) {
    if (zoom->growing().state() == QAbstractAnimation::Running ||
        zoom->shrinking().state() == QAbstractAnimation::Running)
      return true;
  }
  for (PhotoHoverPreview* preview : root->findChildren<PhotoHoverPreview*>()) {
    if (preview->timer().isActive()) return true;
  }
  return false;
}

}  // namespace zv::testing_support
