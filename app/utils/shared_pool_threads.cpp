#include "utils/shared_pool_threads.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zv {

void makeSharedPoolThreadsHere() {
  static bool made = false;
  if (made) return;
  made = true;
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  // Each task waits until all have started, so each takes its own thread.
  // The wait is bounded: a pool already busy would otherwise hold them.
  struct Gate {
    std::mutex lock;
    std::condition_variable all;
    int started = 0;
  };
  const int threads = pool->maxThreadCount();
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < threads; ++i) {
    pool->start([gate, threads] {
      std::unique_lock held(gate->lock);
      if (++gate->started == threads) gate->all.notify_all();
      gate->all.wait_for(held, std::chrono::seconds(2), [&] { return gate->started == threads; });
    });
  }
}

}  // namespace zv
