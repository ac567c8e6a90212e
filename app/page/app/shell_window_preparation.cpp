/*
 * Runs the window calls in order, then polls by timer until the window reports itself maximised or
 * the questions run out. A shared Run carries the settings, the callback and the first error from
 * step to step. Both ways out go through finish, which sets the minimum size and reports.
 */
#include "page/app/shell_window_preparation.h"

#include "page/component/window/window_manager.h"
#include "page/component/window/desktop_window.h"
#include "utils/exception_text.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace zv {

ShellWindowPort ShellWindowPort::system() {
  ShellWindowPort port;
  port.makeResizable = [] { WindowManager::instance().setResizable(true); };
  port.makeMaximizable = [] { DesktopWindow::setMaximizable(true); };
  port.isMaximized = [] { return WindowManager::instance().isMaximized(); };
  port.maximize = [] { WindowManager::instance().maximize(); };
  port.setMinimumSize = [](QSize size) { WindowManager::instance().setMinimumSize(size); };
  return port;
}

namespace {

// Held by shared_ptr: between polls the pending timer's lambda keeps it alive.
struct Run {
  ShellWindowSetup setup;
  std::function<void(const QString&)> done;
  QPointer<QObject> owner;
  int polls = 0;
  QString error;

  void finish(std::shared_ptr<Run> self) {
    // After an earlier failure the minimum size is left alone, so the first error is the one
    // reported.
    if (error.isEmpty()) {
      try {
        setup.port.setMinimumSize(kShellMinimumSize);
      } catch (...) {
        error = exceptionText(std::current_exception(), QStringLiteral("unknown error"));
      }
    }
    if (owner && self->done) {
      // Moved out before the call, so a second finish would find no callback to run.
      auto done = std::move(self->done);
      done(error);
    }
  }

  void poll(std::shared_ptr<Run> self) {
    if (!owner) return;
    bool maximized = false;
    try {
      maximized = setup.port.isMaximized();
    } catch (...) {
      error = exceptionText(std::current_exception(), QStringLiteral("unknown error"));
      return finish(self);
    }
    // Running out of polls is not an error. With maxPolls at 3, the third "no" finishes with an
    // empty text and still sets the minimum size.
    if (maximized || ++polls >= setup.maxPolls) return finish(self);
    // With the owner as context, Qt drops the call if the owner is destroyed first.
    QTimer::singleShot(setup.pollIntervalMs, owner, [self] { self->poll(self); });
  }
};

}  // namespace

void prepareShellWindow(QObject* owner, const ShellWindowSetup& setup, std::function<void(const QString&)> done) {
  auto run = std::make_shared<Run>();
  run->setup = setup;
  run->done = std::move(done);
  run->owner = owner;
  try {
    setup.port.makeResizable();
    setup.port.makeMaximizable();
    if (setup.port.isMaximized()) return run->finish(run);
    setup.port.maximize();
  } catch (...) {
    run->error = exceptionText(std::current_exception(), QStringLiteral("unknown error"));
    return run->finish(run);
  }
  if (setup.maxPolls <= 0) return run->finish(run);
  QTimer::singleShot(setup.pollIntervalMs, owner, [run] { run->poll(run); });
}

}  // namespace zv
