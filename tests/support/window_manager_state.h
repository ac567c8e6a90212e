// Whether the window manager's answer to a window's last change of state
// has arrived. Maximising and restoring are requests to the window manager;
// until its answer comes back, the window keeps its old size and the
// program's title bar shows the state it asked for or the one before, so a
// picture taken meanwhile shows either.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "tool_output.h"

namespace zv::testing_support {

// Whether the X server holds [window] as maximised (_NET_WM_STATE names both
// directions); false when it cannot be read.
inline bool xServerHoldsMaximised(const QWidget* window) {
  int code = -1;
  const QString state = toolOutput(QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), QString::number(window->winId()),
                                    QStringLiteral("_NET_WM_STATE")},
                                   &code);
  return code == 0 && state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
         state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// True when the X server holds [window] maximised exactly when the program
// does, and a maximised window fills its screen's free area. True at once
// off X and for hidden windows.
inline bool windowManagerStateSettled(QWidget* window) {
  if (!window || QGuiApplication::platformName() != QStringLiteral("xcb") || !window->isVisible()) return true;
  const bool maximised = window->isMaximized();
  if (maximised && window->screen() && window->size() != window->screen()->availableGeometry().size()) return false;
  return xServerHoldsMaximised(window) == maximised;
}

}  // namespace zv::testing_support
