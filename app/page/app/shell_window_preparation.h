// Prepares the one window for the main shell: resizable and maximisable,
// maximised (waiting a bounded time for the platform to report it), with
// the minimum size of 1400 x 720 logical pixels.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

namespace zv {

// The window calls the preparation makes; each may throw.
struct ShellWindowPort {
  std::function<void()> makeResizable;
  std::function<void()> makeMaximizable;
  std::function<bool()> isMaximized;
  std::function<void()> maximize;
  std::function<void(QSize)> setMinimumSize;

  // The program's window through the window manager.
  static ShellWindowPort system();
};

struct ShellWindowSetup {
  ShellWindowPort port = ShellWindowPort::system();
  // The platform may report the maximised state late, or never (offscreen):
  // at most maxPolls questions, pollIntervalMs apart.
  int maxPolls = 200;
  int pollIntervalMs = 10;
};

inline constexpr QSize kShellMinimumSize{1400, 720};

// Runs the preparation for [owner]. [done] runs exactly once with the first
// failure's text (empty when every step worked), also after a failure, unless
// [owner] is gone first. Without polling it runs before this returns.
void prepareShellWindow(QObject* owner, const ShellWindowSetup& setup, std::function<void(const QString& error)> done);

}  // namespace zv
