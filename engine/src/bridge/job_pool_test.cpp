#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "bridge/job_pool.hpp"

namespace zv::bridge {
namespace {

// Blocks every worker, queues three more jobs, then frees one worker: that
// worker alone runs the queued jobs, in the order they were queued.
TEST(JobPool, ExtraJobsWaitAndStartInQueueOrder) {
  JobPool& pool = JobPool::instance();
  const std::size_t workers = pool.worker_count();
  ASSERT_GE(workers, 1u);

  std::mutex m;
  std::condition_variable cv;
  std::size_t blocked = 0;
  std::size_t released = 0;
  std::size_t finished = 0;
  std::vector<int> order;

  for (std::size_t i = 0; i < workers; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      std::unique_lock lock(m);
      const std::size_t ticket = blocked++;
      cv.notify_all();
      cv.wait(lock, [&] { return released > ticket; });
      ++finished;
      cv.notify_all();
    }));
  }
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return blocked == workers; });
  }
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(pool.submit([&, k] {
      std::lock_guard lock(m);
      order.push_back(k);
      cv.notify_all();
    }));
  }
  EXPECT_GE(pool.queued(), 3u);
  {
    std::unique_lock lock(m);
    released = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    released = workers;
    cv.notify_all();
    // The blockers use this frame's state: wait until all have left.
    cv.wait(lock, [&] { return finished == workers; });
  }
}

}  // namespace
}  // namespace zv::bridge
