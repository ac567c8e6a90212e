/*
 * Queues one task per allowed thread and holds each at a shared gate until the last arrives or the
 * bound ends, so that a waiting thread cannot take a second task.
 */
#include "utils/pool_threads_up_front.h"

#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace zv {

void makePoolThreadsUpFront(QThreadPool& pool, std::function<void()> onItsThread,
                            std::optional<std::chrono::milliseconds> atMost) {
  pool.setExpiryTimeout(-1);
  struct Gate {
    std::mutex lock;
    std::condition_variable all;
    int started = 0;
    int threads = 0;
    std::function<void()> step;
  };
  // Shared because the tasks outlive this call and still use the gate.
  auto gate = std::make_shared<Gate>();
  gate->threads = pool.maxThreadCount();
  gate->step = std::move(onItsThread);
  for (int i = 0; i < gate->threads; ++i) {
    pool.start([gate, atMost] {
      // Runs before the lock is taken, so slow steps do not hold each other up.
      if (gate->step) gate->step();
      std::unique_lock held(gate->lock);
      if (++gate->started == gate->threads) gate->all.notify_all();
      const auto allStarted = [&] { return gate->started >= gate->threads; };
      if (atMost) {
        gate->all.wait_for(held, *atMost, allStarted);
      } else {
        gate->all.wait(held, allStarted);
      }
    });
  }
}

}  // namespace zv
