// Input as the window system gives it to a walk: clicks and keys sent to
// the window a widget lies in (so the toolkit's pop-up and modality rules
// apply), once nothing covers the point, as a user waits for a loading veil
// or a sliding page to go.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <optional>

#include "day_walk_support.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"

namespace zv::e2e {

// The pointer to [local] of [w], and a left click there.
inline void windowClick(QWidget* w, QPoint local) {
  ASSERT_NE(w, nullptr);
  QWidget* window = w->window();
  ASSERT_NE(window->windowHandle(), nullptr);
  const QPoint at = w->mapTo(window, local);
  QTest::mouseMove(window->windowHandle(), at);
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void windowKey(QWidget* w, Qt::Key key) { QTest::keyClick(w->window()->windowHandle(), key); }

// [w] is shown and nothing covers [local] of it.
inline bool uncoveredAt(QWidget* w, QPoint local) {
  QWidget* window = w->window();
  QWidget* hit = window->childAt(w->mapTo(window, local));
  return w->isVisible() && (w->isWindow() || hit == w || (hit && w->isAncestorOf(hit)));
}

inline bool uncovered(QWidget* w) { return uncoveredAt(w, w->rect().center()); }

// Until nothing covers [local] of [widget]; names what covers it when that
// never comes.
inline bool awaitUncovered(QWidget* widget, QPoint local) {
  QPointer<QWidget> w(widget);
  if (testing_support::awaitCondition([&] { return w && uncoveredAt(w, local); }, "nothing covers it", kFirstStartMs)) return true;
  if (!w) {
    ADD_FAILURE() << "gone before it could be clicked";
    return false;
  }
  QWidget* hit = w->window()->childAt(w->mapTo(w->window(), local));
  ADD_FAILURE() << w->metaObject()->className() << " '" << w->objectName().toStdString() << "' covered by "
                << (hit ? hit->metaObject()->className() : "nothing") << " '"
                << (hit ? hit->objectName().toStdString() : std::string()) << "'";
  return false;
}

// A click at [local] of [w] (its middle when not given) once nothing covers it.
inline void pressUncovered(QWidget* w, std::optional<QPoint> local = std::nullopt) {
  ASSERT_NE(w, nullptr);
  const QPoint at = local.value_or(w->rect().center());
  ASSERT_TRUE(awaitUncovered(w, at));
  windowClick(w, at);
}

// The shown button [text] of an open dialog, or null.
inline QPushButton* shownDialogButton(const QString& text) {
  for (DialogRoute* route : DialogRoute::openRoutes())
    for (QPushButton* b : route->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// The rail's entry reading [label], pressed where it shows; a test failure
// when the rail has none.
inline void pressRailEntry(App* shell, const QString& label) {
  ASSERT_NE(shell, nullptr);
  for (int i = 0; shell->railButton(i); ++i) {
    if (shell->railButton(i)->label() != label) continue;
    pressUncovered(reinterpret_cast<QWidget*>(shell->railButton(i)));
    return;
  }
  FAIL() << "no rail entry " << label.toStdString();
}

}  // namespace zv::e2e
