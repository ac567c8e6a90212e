// A file picker opened over a canvas: behind it, and once it is cancelled,
// the canvas keeps its view and its picture.
#pragma once

#include "day_walk_support.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "settled_screen.h"
#include "x_pointer.h"

#include <QFileDialog>
#include <QImage>

#include <functional>
#include <optional>

namespace zv::e2e {

// Takes [canvas] as it is now, opens the next picker by clicking [opener]
// (with the window system's pointer when [realPointer], which rests on the
// canvas already), lets [shown] see it settled and cancels it, then checks
// the canvas against what it was. [what] names the picker in a failure;
// call it under ASSERT_NO_FATAL_FAILURE.
inline void expectCanvasKeptBehindNextPicker(ZoomableViewport* canvas, QWidget* opener, bool realPointer,
                                             const char* what, const std::function<void()>& shown) {
  const ZoomableViewportTransform before = canvas->transform();
  const QImage drawn = canvas->grab().toImage();
  std::optional<ZoomableViewportTransform> during;
  QImage drawnDuring;
  answerNextPicker([&](QFileDialog* picker) {
    testing_support::settleForPicture(picker, 600);
    during = canvas->transform();
    drawnDuring = canvas->grab().toImage();
    shown();
    picker->reject();
    return true;
  });
  if (!realPointer || !xPointerAt(opener, true)) clickCentre(opener);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return during.has_value(); }, what, kStepMs));
  testing_support::processPendingEvents();
  EXPECT_TRUE(nearEquals(&*during, &before))
      << "scale " << before.scale << " -> " << during->scale << ", offset (" << before.offset.x() << ", "
      << before.offset.y() << ") -> (" << during->offset.x() << ", " << during->offset.y() << ")";
  EXPECT_EQ(drawnDuring, drawn) << "the canvas was drawn otherwise behind the picker";
  const ZoomableViewportTransform after = canvas->transform();
  EXPECT_TRUE(nearEquals(&after, &before));
}

}  // namespace zv::e2e
