#pragma once

#include <QWidget>

namespace zv {

// The dialog action [button] at exactly 40 pixels high, width unchanged.
inline QWidget* dialogActionSized(QWidget* button) {
  button->setFixedHeight(40);
  return button;
}

}  // namespace zv
