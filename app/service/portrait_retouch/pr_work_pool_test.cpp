// The retouch pools' threads are made at once, each at the pool's nice value,
// so work queued later never lands on a thread at the interface's share.
#include "service/portrait_retouch/pr_work_pool.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv {
namespace {

#ifdef Q_OS_LINUX
TEST(PrBackgroundPool, EveryThreadRunsAtThePoolsNiceValue) {
  // Above this thread's own: lowering a share needs no privilege.
  const int nice = std::min(19, getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))) + 3);
  constexpr int kThreads = 3;
  QThreadPool* pool = makePrBackgroundPool(kThreads, nice);
  std::latch allRunning(kThreads);  // one task on each thread at once
  std::mutex lock;
  std::vector<int> seen;
  for (int i = 0; i < kThreads; ++i) {
    pool->start([&] {
      const int mine = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
      {
        const std::lock_guard held(lock);
        seen.push_back(mine);
      }
      allRunning.arrive_and_wait();
    });
  }
  ASSERT_TRUE(pool->waitForDone(20000));
  delete pool;
  EXPECT_EQ(seen, std::vector<int>(kThreads, nice));
}
#endif

}  // namespace
}  // namespace zv
