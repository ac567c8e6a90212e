// The dock's row of chosen-package chips, scrolled sideways when the chips
// outgrow it: by a wheel (a plain one too, the row has nothing to scroll up
// or down) or by dragging the row. It paints nothing itself, so the dock's
// own panel stays behind the chips wherever they stand.
#pragma once

#include <QPoint>
#include <QWidget>

class QHBoxLayout;

namespace zv {

class PickDockChipsStrip : public QWidget {
  Q_OBJECT
 public:
  explicit PickDockChipsStrip(QWidget* parent);

  // Holds the chips, left to right; the strip shows a window of it.
  QWidget* content() const { return content_; }
  QHBoxLayout* row() const { return row_; }
  // How far the chips are scrolled, 0 to maxOffset().
  int offset() const { return offset_; }
  int maxOffset() const;
  void setOffset(int offset);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void placeContent();
  // Scrolls by a wheel's turn; false when the row could not move that way.
  bool turnBy(const QWheelEvent* event);
  // A press on the row or on a chip, and the moves after it: true once the
  // pointer has gone far enough to drag the row rather than click.
  void pressAt(QPoint global);
  bool dragTo(QPoint global);

  QWidget* content_;
  QHBoxLayout* row_;
  int offset_ = 0;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint press_global_;
  int press_offset_ = 0;
};

}  // namespace zv
