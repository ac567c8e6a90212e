#include "utils/shared_pool_threads.h"

#include <QThreadPool>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace zv {
namespace {

int threadNice() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }

// Work a lowered worker hands to the shared pool runs at the interface
// thread's priority, on threads made before the worker asked.
TEST(SharedPoolThreads, ALoweredWorkersPoolWorkKeepsTheMakersPriority) {
  const int interfaceNice = threadNice();
  makeSharedPoolThreadsHere();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  std::mutex lock;
  std::set<int> nices;
  std::atomic<int> running{0};
  std::thread worker([&] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), interfaceNice + 10), 0);
    // As many tasks as threads, held together so that each runs on its own.
    for (int i = 0; i < threads; ++i) {
      pool->start([&] {
        {
          std::lock_guard held(lock);
          nices.insert(threadNice());
        }
        ++running;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (running.load() < threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      });
    }
    pool->waitForDone();
  });
  worker.join();
  EXPECT_EQ(running.load(), threads);
  EXPECT_EQ(nices, std::set<int>{interfaceNice});
}

}  // namespace
}  // namespace zv
