// Dims everything outside the selection (black at 55 %) and outlines the
// selection in green; without a selection, dims all or nothing.
#pragma once

#include <QPainter>
#include <QRectF>
#include <optional>

namespace zv {

void paintAddFaceRegion(QPainter& painter, const QRectF& area, const std::optional<QRectF>& selection,
                        bool dimWhenEmpty);

}  // namespace zv
