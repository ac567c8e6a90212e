// An empty strip 40 pixels high that moves the window when dragged; with
// double-click maximise, a double click toggles maximised and restored.
#pragma once

#include <QWidget>

namespace zv {

class WindowDragHelper;

class MyMoveWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MyMoveWindow(bool allowDoubleClickMaximize, QWidget* parent = nullptr);
  bool allowsDoubleClickMaximize() const { return allowMaximize_; }
  WindowDragHelper* dragHelper() const { return drag_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool allowMaximize_;
  WindowDragHelper* drag_;
};

}  // namespace zv
