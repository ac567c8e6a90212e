#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

namespace zv {

// Window-system helpers around shape changes of the one window.

// Where a window of `size` goes: centred in the visible area of the screen
// under the mouse cursor, else of the primary screen (logical pixels).
QPoint centredPositionForSize(QSize size);

// Runs `action` with the window system's open/close animations held off
// where the platform offers that; on X11 and Wayland Qt exposes no such
// switch, so the action just runs.
void withWindowTransitionsDisabled(QWidget* window, const std::function<void()>& action);

// Shows `window` maximised with `restore` as the geometry it returns to
// when un-maximised; false when the window is missing.
bool showMaximizedWithRestore(QWidget* window, const QRect& restore);

}  // namespace zv
