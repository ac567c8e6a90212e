// The image split tool's drawings over its preview: the dashed cut lines and
// the pixel rulers along the preview's edges.
#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QSizeF>

#include <memory>

namespace zv {

// Cut lines as fractions of the canvas: vertical ones across its width,
// horizontal ones across its height.
struct ImageSplitGuidePainter {
  std::shared_ptr<const QList<double>> verticalLines;
  std::shared_ptr<const QList<double>> horizontalLines;

  void paint(QPainter& painter, const QSizeF& size) const;
  // Another list object, not other values, asks for a repaint.
  bool shouldRepaint(const ImageSplitGuidePainter& old) const;
};

struct ImageSplitRulerPainter {
  Qt::Orientation axis = Qt::Horizontal;  // runs along the width or the height
  int totalPixels = 0;  // the picture's size along that axis
  int startPixel = 0;  // the picture's pixels shown along the ruler
  int endPixel = 0;
  QColor color = Qt::white;  // ticks and labels

  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const ImageSplitRulerPainter& old) const;
};

}  // namespace zv
