// Steps of the walks through the tools pane: a card's dialog opened by a
// click and closed with Esc.
#pragma once

#include "day_walk_support.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"
#include "page/tools/tools_pane.h"

namespace zv::e2e {

// The tools pane after a click on the rail's "其他工具"; null when it did
// not show.
inline ToolsPane* openToolsPane(App* shell, QWidget* top) {
  QWidget* entry = nullptr;
  for (int i = 0; shell->railButton(i); ++i)
    if (shell->railButton(i)->label() == QStringLiteral("其他工具")) entry = reinterpret_cast<QWidget*>(shell->railButton(i));
  if (!entry) return nullptr;
  QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, entry->rect().center());
  ToolsPane* pane = nullptr;
  const bool shown = testing_support::awaitCondition(
      [&] {
        pane = top->findChild<ToolsPane*>();
        return pane && pane->isVisible();
      },
      "tools pane", kStepMs);
  return shown ? pane : nullptr;
}

// The dialog a click on the card of `module` opens, once shown; null when
// there is no such card or nothing opened.
template <typename T>
T* openToolDialog(ToolsPane* pane, const QString& module) {
  for (ToolEntryCard* card : pane->cards()) {
    if (card->spec().moduleCode != module) continue;
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, card->height() / 2));
    T* dialog = nullptr;
    const bool shown = testing_support::awaitCondition(
        [&] {
          for (DialogRoute* route : DialogRoute::openRoutes())
            if (auto* d = qobject_cast<T*>(route->content())) dialog = d;
          return dialog && dialog->isVisible();
        },
        "tool dialog", kStepMs);
    return shown ? dialog : nullptr;
  }
  return nullptr;
}

inline void closeToolDialogWithEsc(QWidget* dialog) {
  DialogRoute* route = DialogRoute::of(dialog);
  ASSERT_NE(route, nullptr);
  QTest::keyClick(route, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return route->isPopped(); }, kStepMs));
}

}  // namespace zv::e2e
