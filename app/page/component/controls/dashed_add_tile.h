// The dashed square with a plus that stands for "add something here" on an
// empty screen; outline and fill brighten under the pointer.
#pragma once

#include <QWidget>

#include <functional>

namespace zv {

class DashedAddTile : public QWidget {
 public:
  // [onClick] gets the global position of the release.
  DashedAddTile(std::function<void(const QPoint& globalPos)> onClick, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(const QPoint&)> on_click_;
};

}  // namespace zv
