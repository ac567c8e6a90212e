#pragma once

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A promise carried by a queued call to another thread's loop. Should the
// application object go before the call runs, Qt deletes the call while it
// holds that loop's event list; were the promise's last reference to go
// there, its cancel would post to a watcher through that same list and the
// thread would wait on itself, so the program would never end. Then the
// promise is kept, unsettled, until the process ends.
template <typename P>
class EngineQueuedPromise {
 public:
  explicit EngineQueuedPromise(std::shared_ptr<P> promise) : promise_(std::move(promise)) {}
  EngineQueuedPromise(const EngineQueuedPromise&) = default;
  EngineQueuedPromise(EngineQueuedPromise&&) noexcept = default;
  EngineQueuedPromise& operator=(const EngineQueuedPromise&) = delete;
  EngineQueuedPromise& operator=(EngineQueuedPromise&&) = delete;
  ~EngineQueuedPromise() {
    if (promise_ && QCoreApplication::closingDown()) keptUntilExit(std::move(promise_));
  }

  P& operator*() const { return *promise_; }

 private:
  static void keptUntilExit(std::shared_ptr<void> promise) {
    // Never destroyed: nothing may settle these once the loops are gone.
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    kept->push_back(std::move(promise));
  }

  std::shared_ptr<P> promise_;
};
