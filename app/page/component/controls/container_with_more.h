// A project card frame: hover highlight, a "more" button while hovered and a
// right-click menu.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "page/component/common/hover_repaint.h"
#include "page/component/controls/menu_entry.h"

class QMenu;
class QToolButton;

namespace zv {

class AppFlyoutController;

class ContainerWithMore : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  ContainerWithMore(QWidget* child, std::function<void()> onTap, QList<MenuEntry> menuItems,
                    QWidget* parent = nullptr);
  QToolButton* moreButton() const { return more_; }
  QMenu* menu() const;
  // Opens the menu with its top-left corner at [globalPos].
  void openMenuAt(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hoverChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeMore();
  std::function<void()> onTap_;
  QList<MenuEntry> menuItems_;
  QToolButton* more_;
  AppFlyoutController* flyout_;
};

}  // namespace zv
