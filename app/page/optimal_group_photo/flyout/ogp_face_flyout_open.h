// Opening the face flyout from a face tap on the group-photo page.
#pragma once

#include <QFuture>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

class OgpProjectDetailController;

// The page's face tap: warms the face in the engine, loads the donor
// candidates and the stored settings, then shows the flyout at
// `globalPos` over a faint barrier that closes it. Nothing opens when
// `context` (the page) is no longer shown by then.
void showOgpFaceFlyout(QWidget* context, OgpProjectDetailController* controller, const OgpFaceModel& face,
                       QPoint globalPos);
// The same; completes once the flyout is shown or the opening stopped.
QFuture<void> openOgpFaceFlyout(QWidget* context, OgpProjectDetailController* controller, const OgpFaceModel& face,
                                QPoint globalPos);

// The part of [window] on its screen, in the window's coordinates: a window
// its minimum size holds larger than a small screen runs past the screen's
// edge, and a flyout kept only inside the window would be cut off there.
QRect ogpFlyoutVisibleArea(const QWidget* window);

}  // namespace zv::ogp
