// A button whose face the caller builds and whose menu opens below it.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>
#include <functional>

#include "page/component/controls/menu_entry.h"

class QMenu;

namespace zv {

class AppFlyoutController;

struct MyDropDownOpenOptions {
  bool barrierDismissible = true;
  bool dismissOnPointerMoveAway = false;
  bool dismissWithEsc = true;
};

class MyDropDownButton : public QWidget {
  Q_OBJECT
 public:
  // [buttonBuilder] gets this control and the open function and returns the face.
  using ButtonBuilder = std::function<QWidget*(QWidget* context, std::function<void()> open)>;
  MyDropDownButton(ButtonBuilder buttonBuilder, QList<MenuEntry> items, QWidget* parent = nullptr);

  // Completes when the menu closes, or at once when a menu is already open.
  QFuture<void> open(MyDropDownOpenOptions options = {});
  bool isMenuOpen() const;
  QMenu* menu() const;
  QWidget* face() const { return face_; }
  // The entries of the next opening; an open menu keeps its own.
  void setItems(QList<MenuEntry> items) { items_ = std::move(items); }
  const QList<MenuEntry>& items() const { return items_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<MenuEntry> items_;
  QWidget* face_ = nullptr;
  AppFlyoutController* flyout_;
  MyDropDownOpenOptions options_;
};

}  // namespace zv
