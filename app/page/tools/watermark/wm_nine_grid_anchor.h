// The nine-grid position picker of the watermark tool: 3 x 3 square cells
// 2 apart, the chosen one brighter, a hovered one framed in green.
#pragma once

#include <QWidget>

#include <functional>

namespace zv {

class WmNineGridAnchor : public QWidget {
  Q_OBJECT
 public:
  WmNineGridAnchor(std::function<void(int)> onPick, QWidget* parent = nullptr);

  void setSelectedCell(int cell);
  int selectedCell() const { return selected_; }
  void setPickEnabled(bool enabled) { enabled_ = enabled; }
  // The cell under a point, -1 for the gaps and outside.
  int cellAt(QPointF point) const;
  QRectF cellRect(int cell) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void(int)> onPick_;
  int selected_ = 4;
  int hovered_ = -1;
  bool enabled_ = true;
};

}  // namespace zv
