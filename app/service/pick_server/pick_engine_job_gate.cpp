/*
 * Hands out up to limit_ slots as futures: a free slot finishes its future at once, otherwise the
 * promise queues until a release() reaches it.
 */
#include "service/pick_server/pick_engine_job_gate.h"

#include <algorithm>

namespace zv {

QFuture<void> PickEngineJobGate::acquire() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> f = promise->future();
  if (running_ < limit_) {
    ++running_;
    peak_ = std::max(peak_, running_);
    promise->finish();
  } else {
    waiting_.push_back(std::move(promise));
  }
  return f;
}

void PickEngineJobGate::release() {
  if (!waiting_.empty()) {
    // The slot passes straight to the next waiter.
    std::shared_ptr<QPromise<void>> next = std::move(waiting_.front());
    // Taken off the queue before finish(), whose continuations may call back into this gate.
    waiting_.pop_front();
    next->finish();
    return;
  }
  running_ = std::max(0, running_ - 1);
}

}  // namespace zv
