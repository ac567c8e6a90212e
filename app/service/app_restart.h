// Ending the program, or starting it again first (after a data reset or a
// change of the performance settings).
#pragma once

#include <functional>

namespace zv {

// Starts the program's own executable detached with the running process's
// arguments, closes the window and ends the event loop with code 0. When the
// new process cannot be started that is printed and the program still ends.
void restartApp();
// Closes the window and ends the event loop with code 0.
void exitApp();

// Runs just before the new process starts; the entry registers the release
// of its single-instance guard here, or the new process would hand itself
// over to this one and end.
void setBeforeRestartHook(std::function<void()> hook);

// Hides the main window before the event loop ends; the entry registers it.
// Hidden, not closed: closing the main window asks for confirmation.
void setWindowHider(std::function<void()> hide);

// Tests replace what restartApp and exitApp do; an empty function restores
// the real behaviour.
void setRestartAppForTesting(std::function<void()> restart);
void setExitAppForTesting(std::function<void()> exit);

}  // namespace zv
