// The empty project's invitation to import: a 200 x 200 dashed square with a
// plus, brighter under the pointer, over the line "点击导入需要初修的照片". A
// click (on release inside the square) reports its global position, where
// the page opens the upload menu.
#pragma once

#include <QWidget>

#include <functional>

namespace zv {

class PrUploadSquare : public QWidget {
  Q_OBJECT
 public:
  explicit PrUploadSquare(std::function<void(const QPoint& globalPos)> onTap, QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(const QPoint&)> on_tap_;
  bool hovered_ = false;
};

// The square and its line, centred.
QWidget* buildPrUploadArea(std::function<void(const QPoint& globalPos)> onTap, QWidget* parent = nullptr);

}  // namespace zv
