// The small title bar of the splash, login window and dialog headers: a move
// strip (optional) taking the free width, then the window buttons.
#pragma once

#include <QWidget>
#include <functional>

namespace zv {

class WindowButtons;
class MyMoveWindow;

class MyTitleBar : public QWidget {
  Q_OBJECT
 public:
  MyTitleBar(bool dialogStyle, bool draggable, bool maximizable, std::function<void()> onClose = {},
             QWidget* parent = nullptr);
  WindowButtons* buttons() const { return buttons_; }
  MyMoveWindow* moveStrip() const { return move_; }

 private:
  WindowButtons* buttons_;
  MyMoveWindow* move_ = nullptr;
};

}  // namespace zv
