#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace zv {

// A photo tile whose file cannot be read: dimmed, "无法加载" and the file's
// name (or why it failed) under it, cut with "…" to two lines of the tile,
// so the user sees which one.
void paintUnreadableTile(QPainter& p, const QRectF& tile, const QString& fileName);

}  // namespace zv
