// A flat three-way segmented switch.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

namespace zv {

class FlatTripleSwitch : public QWidget {
  Q_OBJECT
 public:
  FlatTripleSwitch(const QStringList& labels, std::function<void(int)> onSelect, int selectedIndex,
                   bool enabled = true, bool expand = false, QWidget* parent = nullptr);
  int selectedIndex() const { return selected_; }
  // For an owner that keeps the switch instead of building it again.
  void setSelectedIndex(int index) {
    if (index == selected_) return;
    selected_ = index;
    update();
  }
  int hoveredIndex() const { return hovered_; }
  QRect cellRect(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int cellAt(QPoint pos) const;
  QStringList labels_;
  std::function<void(int)> onSelect_;
  int selected_;
  bool enabled_;
  bool expand_;
  int hovered_ = -1;
};

// The same as a function, as screens build it.
inline FlatTripleSwitch* flatTripleSwitch(const QStringList& labels, std::function<void(int)> onSelect,
                                          int selectedIndex, bool enabled = true, bool expand = false) {
  return new FlatTripleSwitch(labels, std::move(onSelect), selectedIndex, enabled, expand);
}

}  // namespace zv
