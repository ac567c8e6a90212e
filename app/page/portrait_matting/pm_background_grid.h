// The 32 background presets in 4 columns, each a swatch over its label; a
// click chooses one for the current photo.
#pragma once

#include <QWidget>

#include <functional>

namespace zv {

class PmBackgroundGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumns = 4;
  static constexpr double kCellRatio = 0.742;
  static constexpr int kColumnGap = 2;
  static constexpr int kRowGap = 8;
  static constexpr int kLabelHeight = 22;

  explicit PmBackgroundGrid(std::function<void(int index)> onChoose, QWidget* parent = nullptr);

  void setCurrent(int index);
  int current() const { return current_; }
  // The grid's full height at a given width.
  static int heightForGridWidth(int width);
  // The height, at most `height`, that ends below a whole row at a given
  // width; `height` itself when the grid fits or not one row does.
  static int wholeRowsHeight(int width, int height);
  QRect cellRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void(int)> on_choose_;
  int current_ = 0;
};

}  // namespace zv
