/*
 * Assembles the full-width title bar as one row and paints its background. The leading and
 * trailing widgets are optional, and the move strip between them takes the free width. The close
 * action is moved into WindowButtons, which runs it instead of its default closing.
 */
#include "page/component/window_chrome/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/component/window_chrome/window_buttons.h"

namespace zv {

TitleBar::TitleBar(QWidget* leading, QWidget* trailing, bool mainWindow, std::function<void()> onClose,
                   QWidget* parent)
    : QWidget(parent) {
  auto* row = rowLayout(this, {0, 0, 0, 0}, 0);
  if (leading) row->addWidget(leading);
  move_ = new MyMoveWindow(true, this);
  row->addWidget(move_, 1);
  if (trailing) row->addWidget(trailing);
  // Dialog style is the inverse of mainWindow; it drops the maximise button even though true is
  // passed for it.
  buttons_ = new WindowButtons(!mainWindow, true, std::move(onClose), this);
  row->addWidget(buttons_);
}

void TitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kTitleBarBackground);
}

QLabel* titleBarPageTitle(const QString& name, QWidget* parent) {
  auto* title = new QLabel(name, parent);
  title->setObjectName(QStringLiteral("pageTitle"));
  title->setFont(theme::font(14, 500));
  // The transparent background lets the colour painted by the bar show through.
  title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  return title;
}

}  // namespace zv

#include "moc_title_bar.cpp"
