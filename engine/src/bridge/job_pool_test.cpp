#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/job_pool.hpp"
#include "common/system/vector_state.hpp"

namespace zv::bridge {
namespace {

// A job that leaves an upper vector half in use (AVX code that does not
// clear it, or a thread made by such code) hands no slowdown to the next
// job of its worker: every job starts with clean registers.
TEST(JobPool, EveryJobStartsWithCleanVectorRegisters) {
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
  asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
  if (!system::upper_vector_state_in_use()) GTEST_SKIP() << "this CPU does not tell which state is in use";
  system::clear_upper_vector_state();
  JobPool& pool = JobPool::instance();
  std::mutex m;
  std::condition_variable cv;
  int done = 0, started_dirty = 0;
  // One after the other, so that the worker awake after a job takes the next.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      const bool dirty = system::upper_vector_state_in_use();
      asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
      std::lock_guard lock(m);
      started_dirty += dirty ? 1 : 0;
      ++done;
      cv.notify_all();
    }));
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done == i + 1; });
  }
  EXPECT_EQ(started_dirty, 0);
}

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

// A burst queued just after a job ended, while its worker may still wait
// awake for more, starts on as many workers at once: each job ends only
// when all of the burst run together. Bursts come inside that wait, about
// when it ends and long after it.
TEST(JobPool, ABurstAfterAJobRunsOnSeparateWorkers) {
  constexpr int kBurst = 4;
  JobPool pool(kBurst);
  for (const auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(40),
                         std::chrono::microseconds(60), std::chrono::microseconds(5000)}) {
    SCOPED_TRACE(gap.count());
    std::atomic<bool> first_done{false};
    ASSERT_TRUE(pool.submit([&] { first_done = true; }));
    while (!first_done) std::this_thread::yield();
    std::this_thread::sleep_for(gap);
    std::mutex m;
    std::condition_variable cv;
    int running = 0;
    int together = 0;
    int left = 0;
    for (int i = 0; i < kBurst; ++i) {
      ASSERT_TRUE(pool.submit([&] {
        std::unique_lock lock(m);
        ++running;
        cv.notify_all();
        if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == kBurst; })) ++together;
        ++left;
        cv.notify_all();
      }));
    }
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return left == kBurst; }));
    EXPECT_EQ(together, kBurst);
  }
}

// A job that runs until released; the pool below has one worker.
struct Blocker {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  bool released = false;
  JobPool::Job job() {
    return [this] {
      std::unique_lock lock(m);
      started = true;
      cv.notify_all();
      cv.wait(lock, [this] { return released; });
    };
  }
  void await_start() {
    std::unique_lock lock(m);
    cv.wait(lock, [this] { return started; });
  }
  void release() {
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
};

TEST(JobPool, CloseRefusesNewWorkDropsTheQueueAndWaitsForTheRunningJob) {
  JobPool pool(1);
  Blocker blocker;
  std::atomic<bool> queued_ran{false};
  ASSERT_TRUE(pool.submit(blocker.job()));
  blocker.await_start();
  ASSERT_TRUE(pool.submit([&] { queued_ran = true; }));

  std::atomic<int> closed{-1};
  std::thread closer([&] { closed = pool.close(std::chrono::seconds(60)) ? 1 : 0; });
  while (pool.submit([] {})) std::this_thread::yield();  // refused once closing
  EXPECT_EQ(pool.queued(), 0u);
  EXPECT_EQ(pool.running(), 1u);
  EXPECT_EQ(closed.load(), -1);  // still waiting for the blocker
  blocker.release();
  closer.join();
  EXPECT_EQ(closed.load(), 1);
  EXPECT_EQ(pool.running(), 0u);
  EXPECT_FALSE(queued_ran.load());
}

TEST(JobPool, CloseGivesUpAfterItsWaitWhileAJobRuns) {
  Blocker blocker;
  {
    JobPool pool(1);
    ASSERT_TRUE(pool.submit(blocker.job()));
    blocker.await_start();
    EXPECT_FALSE(pool.close(std::chrono::milliseconds(20)));
    EXPECT_EQ(pool.running(), 1u);
    blocker.release();
  }  // joins the worker
}

}  // namespace
}  // namespace zv::bridge
