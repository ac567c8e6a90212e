#include "page/component/controls/menu_entry.h"

#include <QMenu>

namespace zv {

namespace {

void fill(QMenu* menu, const QList<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        menu->addSeparator();
        break;
      case MenuEntry::Kind::item: {
        QString text = e.trailing.isEmpty() ? e.text : e.text + QLatin1Char('\t') + e.trailing;
        QAction* a = menu->addAction(e.leading, text);
        a->setCheckable(e.selected);
        a->setChecked(e.selected);
        auto press = e.onPressed;
        if (!press) a->setEnabled(false);
        QObject::connect(a, &QAction::triggered, menu, [press] {
          if (press) press();
        });
        break;
      }
      case MenuEntry::Kind::subMenu: {
        QMenu* sub = menu->addMenu(e.leading, e.text);
        sub->setContentsMargins(kMenuFlyoutPadding);
        auto children = e.children;
        // Children are built on each opening, so they reflect the state of that moment.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, children] {
          sub->clear();
          if (children) fill(sub, children());
        });
        break;
      }
    }
  }
}

}  // namespace

QMenu* buildMenuFlyout(const QList<MenuEntry>& entries, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setContentsMargins(kMenuFlyoutPadding);
  fill(menu, entries);
  return menu;
}

}  // namespace zv
