// The dashed rounded outline of a tile (the AI-edit panel's "add reference"
// tile): dashes 4 long every 7 along each contour, 1 wide.
#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QWidget>

namespace zv::ogp {

// The dashes of the rounded rectangle covering `box`, each a polyline along
// the contour; the last one is cut at the contour's end.
QList<QPolygonF> ogpDashedOutline(const QRectF& box, double cornerRadius);

class OgpDashedBorderPainter : public QWidget {
  Q_OBJECT
 public:
  explicit OgpDashedBorderPainter(QColor colour, QWidget* parent = nullptr);
  void setColour(QColor colour);
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

}  // namespace zv::ogp
