// The one rule for menus and flyouts: what an action does runs on the loop's
// next turn, after the menu has closed and its mouse or key handler has
// returned. A dialog or file picker opened inside that handler runs a nested
// loop under it, in which the closed menu may be deleted.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace zv {

// Dropped when [context] is gone by then; without one it always runs.
inline void runAfterMenuCloses(QObject* context, std::function<void()> fn) {
  if (!fn) return;
  QObject* target = context ? context : QCoreApplication::instance();
  QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

}  // namespace zv
