// Wraps content so that a drag starting anywhere on it (outside input
// controls) moves the window; taps and keys still reach the content.
#pragma once

#include <QWidget>

namespace zv {

class WindowDragHelper;

class MyDragToMoveArea : public QWidget {
  Q_OBJECT
 public:
  explicit MyDragToMoveArea(QWidget* content, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }
  WindowDragHelper* dragHelper() const { return drag_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void watch(QObject* object);
  QWidget* content_;
  WindowDragHelper* drag_;
};

}  // namespace zv
