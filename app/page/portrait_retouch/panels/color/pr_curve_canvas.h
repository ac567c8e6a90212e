// The curve section's square canvas: draws the selected channel and turns
// drags, right clicks and double clicks into curve edits.
#pragma once

#include <QWidget>

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"
#include "page/portrait_retouch/panels/color/pr_pan_tracker.h"

namespace zv {

class PrCurveCanvas : public QWidget {
 public:
  explicit PrCurveCanvas(PrColorPanelEdits& edits, QWidget* parent = nullptr);

  // The gestures, in canvas coordinates. The mouse handlers call them only
  // while the panel is enabled (hover excepted).
  void panStart(QPointF pos);
  void panUpdate(QPointF pos, QPointF delta);
  void panEnd();
  void rightClick(QPointF pos);
  void doubleTap(QPointF pos);
  void hover(QPointF pos);
  void hoverExit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  double side() const { return edits_.view().curveCanvasSize; }
  std::optional<int> highlightedZone() const;
  PrColorPanelEdits& edits_;
  PrPanTracker pan_;
  QPointF lastPos_;
};

}  // namespace zv
