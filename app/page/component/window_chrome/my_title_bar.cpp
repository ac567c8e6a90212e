/*
 * Lays out a compact title bar as one row, with the free width on the left and the window buttons
 * on the right.
 */
#include "page/component/window_chrome/my_title_bar.h"

#include <QHBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/component/window_chrome/window_buttons.h"

namespace zv {

MyTitleBar::MyTitleBar(bool dialogStyle, bool draggable, bool maximizable, std::function<void()> onClose,
                       QWidget* parent)
    : QWidget(parent) {
  auto* row = rowLayout(this, {0, 0, 0, 0}, 0);
  if (draggable) {
    // In dialog style no maximise button appears, yet this flag still decides whether
    // double-clicking the strip maximises.
    move_ = new MyMoveWindow(maximizable, this);
    row->addWidget(move_, 1);
  } else {
    row->addStretch(1);
  }
  buttons_ = new WindowButtons(dialogStyle, maximizable, std::move(onClose), this);
  row->addWidget(buttons_);
}

}  // namespace zv

#include "moc_my_title_bar.cpp"
