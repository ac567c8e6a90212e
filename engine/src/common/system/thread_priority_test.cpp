/*
 * Lowers a worker thread twice and checks that the second call changes nothing and the starting
 * thread keeps its nice value.
 */
#include "common/system/thread_priority.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace zv::system {
namespace {

int niceOfThisThread() {
  errno = 0;
  const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  // Nice values run from -20 to 19, so -100 can only mean a failed read.
  return errno == 0 ? n : -100;
}

TEST(ThreadPriority, ABatchWorkerRunsBehindTheThreadThatStartedIt) {
  const int mine = niceOfThisThread();
  int lowered = -100, again = -100;
  std::thread worker([&] {
    lower_this_thread_priority();
    lowered = niceOfThisThread();
    lower_this_thread_priority();
    again = niceOfThisThread();
  });
  worker.join();
  // The worker starts with its maker's nice value: from 0 it ends at 10, from 15 it stays at 15.
  EXPECT_EQ(lowered, std::max(mine, kBatchWorkerNice));
  EXPECT_EQ(again, lowered);
  // The caller's own thread is left as it was.
  EXPECT_EQ(niceOfThisThread(), mine);
}

}  // namespace
}  // namespace zv::system
