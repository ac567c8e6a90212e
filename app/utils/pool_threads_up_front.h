#pragma once

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;

namespace zv {

// Makes every thread of `pool` (its maxThreadCount) now, from the calling
// thread, and keeps them for the pool's life, instead of leaving each to be
// made on demand by whichever thread first queues work there. Each new
// thread runs `onItsThread` once first, for what a thread keeps (its nice
// value). Each step then waits until all have started, so that each takes a
// thread of its own; with `atMost` that wait ends after so long, for a pool
// that may already be busy, and some steps may then share a thread.
// Returns at once: the waits happen on the pool's threads.
void makePoolThreadsUpFront(QThreadPool& pool, std::function<void()> onItsThread = {},
                            std::optional<std::chrono::milliseconds> atMost = std::nullopt);

}  // namespace zv
