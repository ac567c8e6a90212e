// Menu entries shared by the drop-down button and the card menu, copied into
// a QMenu each time a menu opens.
#pragma once

#include <QIcon>
#include <QList>
#include <QMargins>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace zv {

struct MenuEntry {
  enum class Kind { item, subMenu, separator };
  Kind kind = Kind::item;
  QIcon leading;
  QString text;
  QString trailing;  // e.g. a shortcut text, shown after the label
  bool selected = false;
  std::function<void()> onPressed;
  std::function<QList<MenuEntry>()> children;  // built when the sub-menu opens

  static MenuEntry item(const QString& text, std::function<void()> onPressed, bool selected = false) {
    MenuEntry e;
    e.text = text;
    e.onPressed = std::move(onPressed);
    e.selected = selected;
    return e;
  }
  static MenuEntry subMenu(const QString& text, std::function<QList<MenuEntry>()> children) {
    MenuEntry e;
    e.kind = Kind::subMenu;
    e.text = text;
    e.children = std::move(children);
    return e;
  }
  static MenuEntry separator() {
    MenuEntry e;
    e.kind = Kind::separator;
    return e;
  }
};

// A menu of [entries] with the shared inner margin (4 at the sides, 2 above and below).
QMenu* buildMenuFlyout(const QList<MenuEntry>& entries, QWidget* parent = nullptr);
// Gives a menu built by hand the same look: dark, with the shared margin and font.
void styleMenuFlyout(QMenu* menu);
inline constexpr QMargins kMenuFlyoutPadding{4, 2, 4, 2};

}  // namespace zv
