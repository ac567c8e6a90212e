#include "page/component/controls/menu_entry.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include "constants/theme.h"
#include "page/component/controls/after_menu_closes.h"

namespace zv {

namespace {

// [owner] is what the presses act on; a press is dropped once it is gone.
void fill(QMenu* menu, const QList<MenuEntry>& entries, QObject* owner) {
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
        // Queued: the press may open a dialog, and the menu is still in its handler.
        QObject::connect(a, &QAction::triggered, menu, [press, owner = QPointer<QObject>(owner)] {
          if (owner) runAfterMenuCloses(owner, press);
        });
        break;
      }
      case MenuEntry::Kind::subMenu: {
        QMenu* sub = menu->addMenu(e.leading, e.text);
        sub->setContentsMargins(kMenuFlyoutPadding);
        auto children = e.children;
        // Children are built on each opening, so they reflect the state of that moment.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, children, owner] {
          sub->clear();
          if (children) fill(sub, children(), owner);
        });
        break;
      }
    }
  }
}

}  // namespace

void styleMenuFlyout(QMenu* menu) {
  menu->setContentsMargins(kMenuFlyoutPadding);
  // The pages are dark; the platform's menu would be a white box on them.
  // Sub-menus are children and take the same sheet.
  menu->setStyleSheet(QStringLiteral(
      "QMenu{background:#2B2B2E;color:white;border:1px solid rgba(255,255,255,0.1);padding:4px 0;}"
      "QMenu::item{background:transparent;padding:6px 20px 6px 10px;border-radius:4px;margin:0 4px;}"
      "QMenu::item:selected{background:rgba(255,255,255,0.08);}"
      "QMenu::item:disabled{color:rgba(255,255,255,0.36);}"
      "QMenu::icon{padding-left:8px;}"
      "QMenu::separator{height:1px;background:rgba(255,255,255,0.08);margin:4px 8px;}"));
  menu->setFont(theme::font(13));
}

QMenu* buildMenuFlyout(const QList<MenuEntry>& entries, QWidget* parent) {
  auto* menu = new QMenu(parent);
  styleMenuFlyout(menu);
  fill(menu, entries, parent ? static_cast<QObject*>(parent) : QCoreApplication::instance());
  return menu;
}

}  // namespace zv
