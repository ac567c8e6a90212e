// Keeps every thread of the global pool (or of the pool named) busy until
// released, so that a test can tell work handed to a worker from work its
// caller does itself: while held, the handed work has not run.
#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace zv::testing_support {

class GlobalPoolHold {
 public:
  explicit GlobalPoolHold(QThreadPool* pool = QThreadPool::globalInstance()) : threads_(pool->maxThreadCount()) {
    for (int i = 0; i < threads_; ++i) {
      pool->start([this] {
        started_.release();
        gate_.acquire();
        ended_.release();
      });
    }
    // Work queued before the hold may still be running.
    holding_ = started_.tryAcquire(threads_, 10000);
  }
  ~GlobalPoolHold() {
    release();
    ended_.acquire(threads_);
  }
  GlobalPoolHold(const GlobalPoolHold&) = delete;
  GlobalPoolHold& operator=(const GlobalPoolHold&) = delete;

  // Every thread of the pool is taken.
  [[nodiscard]] bool holding() const { return holding_; }
  void release() {
    if (released_) return;
    released_ = true;
    gate_.release(threads_);
  }

 private:
  const int threads_;
  QSemaphore started_, gate_, ended_;
  bool holding_ = false;
  bool released_ = false;
};

}  // namespace zv::testing_support
