// The large preview of a candidate base image, over the one-click dialog:
// its file name on top and the full photo, decoded on a worker, fitted into
// a zoomable, pannable view. A click outside the box closes it.
#pragma once

#include <QString>

#include "data/optimal_group_photo/ogp_records.h"

class QWidget;

namespace zv {
class DialogRoute;
}

namespace zv::ogp {

// The last segment of the source path (the path without one), split at "/" and "\".
QString ogpBasePreviewFileName(const OgpImageModel& image);

// Opens the preview over [context]'s window; null without a context.
DialogRoute* showOgpBaseImagePreviewDialog(QWidget* context, const OgpImageModel& image);

}  // namespace zv::ogp
