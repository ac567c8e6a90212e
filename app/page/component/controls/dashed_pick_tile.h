// The dashed 198 × 198 square with a plus that stands for "import photos"
// on an empty page, with its hint below when given.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

namespace zv {

class DashedPickTile : public QWidget {
 public:
  // [hint] empty: the square alone. [onPress] gets the click's global position.
  DashedPickTile(const QString& objectName, const QString& hint, std::function<void(QPoint)> onPress,
                 QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString hint_;
  std::function<void(QPoint)> on_press_;
};

}  // namespace zv
