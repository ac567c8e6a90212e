// Process-wide guard of the vector-animation runtime. The animations are drawn
// with Qt's own painting; the guard keeps the contract that a runtime which
// fails or answers too late switches every animation to its still image.
#pragma once

#include <QFuture>
#include <functional>

namespace zv {

// Yes when animations may be played: no after a failed or timed-out start.
bool isRiveReady();

// Starts the runtime once (all callers share the one attempt) with a 2 s time
// limit. Resolves to yes when ready; a failure or time-out resolves to no,
// writes one debug line and makes every later call answer no at once.
// Must be called on the user-interface thread.
QFuture<bool> ensureRiveInitialized();

namespace rive_testing {
// Replaces the runtime: [init] starts it, [initialised] is its own flag
// (may throw). Also resets the guard to "not started".
void setRuntime(std::function<QFuture<bool>()> init, std::function<bool()> initialised);
void setTimeoutMs(int ms);
// Back to the built-in runtime and a fresh guard.
void reset();
}  // namespace rive_testing

}  // namespace zv
