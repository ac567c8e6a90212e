// The shared stage pools: sizes, thread names, the one-thread fallback, and
// the first-error slot.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include "common/log/log_capture.hpp"
#include "common/system/system_info.hpp"
#include "common/system/thread_priority.hpp"
#include "optimal_group_photo/first_error.hpp"
#include "optimal_group_photo/stage_pool.hpp"

namespace zv::optimal_group_photo {
namespace {

// The interface and the toolkit's paint helpers go first; a whole import
// ahead of them held the window's paints for hundreds of milliseconds.
TEST(StagePools, JobsRunBehindTheInterface) {
  // getpriority may return -1 as a real value, so errno is cleared first and decides. -100 lies
  // outside the range of nice values and cannot be mistaken for one. Passing the thread id makes
  // Linux report this thread and not the whole process.
  const auto niceHere = [] {
    errno = 0;
    const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return errno == 0 ? n : -100;
  };
  const int mine = niceHere();
  WorkPool pool(2, "prio-test");
  std::promise<int> seen;
  pool.submit([&] { seen.set_value(niceHere()); });
  // A worker's nice value is only ever raised: if the test itself already runs at a higher one,
  // the worker stays there. The second check shows that the submitting thread is unaffected.
  EXPECT_EQ(seen.get_future().get(), std::max(mine, system::kBatchWorkerNice));
  EXPECT_EQ(niceHere(), mine);
}

// Each row pins a limit: 16 logical processors give 14, capped at 12, and 12 cores give 6, the
// prep cap. Counts of 0 and 1 must still yield one thread.
TEST(StagePools, SizesFollowTheProcessorCounts) {
  const struct {
    uint32_t logical, physical, crop, prep;
  } cases[] = {{2, 1, 1, 1}, {16, 8, 12, 4}, {1, 1, 1, 1}, {3, 3, 1, 1}, {8, 4, 6, 2}, {14, 12, 12, 6},
               {64, 32, 12, 6}, {0, 0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logical << " logical, " << c.physical << " cores");
    EXPECT_EQ(crop_pool_threads(c.logical), c.crop);
    EXPECT_EQ(prep_pool_threads(c.physical), c.prep);
  }
  EXPECT_GE(system::physical_core_count(), 1u);
  EXPECT_LE(system::physical_core_count(), system::logical_processor_count());
}

// Runs one job per worker at once, so every worker reports its name; the
// jobs own the state they share, and the call returns once all have ended.
std::set<std::string> worker_names(WorkPool& pool) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::set<std::string> names;
    size_t arrived = 0, ended = 0;
  };
  // Shared ownership matters at the end: the caller may return while the last job is still
  // releasing the mutex, so the state can't live in this frame.
  auto shared = std::make_shared<Shared>();
  const size_t n = pool.thread_count();
  for (size_t i = 0; i < n; ++i) {
    pool.submit([shared, n] {
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::unique_lock<std::mutex> l(shared->mu);
      shared->names.insert(name);
      ++shared->arrived;
      shared->cv.notify_all();
      // Holds every worker until all n jobs have arrived, so no worker can take two of them and
      // leave another unnamed. It needs an otherwise idle pool; a worker busy elsewhere would keep
      // the rest waiting.
      shared->cv.wait(l, [&] { return shared->arrived == n; });
      ++shared->ended;
      shared->cv.notify_all();
    });
  }
  std::unique_lock<std::mutex> l(shared->mu);
  // Waits for jobs to end, not just arrive, so none is still held at the barrier when the next
  // caller uses the pool.
  shared->cv.wait(l, [&] { return shared->ended == n; });
  return shared->names;
}

TEST(StagePools, ThreadsAreNamedAfterThePool) {
  auto pool = build_shared_pool(3, kCropPoolName);
  ASSERT_TRUE(pool.ok());
  EXPECT_EQ(worker_names(**pool), (std::set<std::string>{"ogp-crop-0", "ogp-crop-1", "ogp-crop-2"}));
  EXPECT_EQ(pool_thread_name(kPrepPoolName, 1), "ogp-prep-1");
}

TEST(StagePools, APoolWhoseThreadsCannotBeNamedFallsBackToOneThread) {
  log::testing::ScopedCapture logs;
  // The system refuses thread names of more than 15 characters.
  auto pool = build_shared_pool(4, "ogp-name-too-long-for-a-thread");
  ASSERT_TRUE(pool.ok());
  // A single thread tells the fallback apart from the four that were asked for.
  EXPECT_EQ((*pool)->thread_count(), 1u);
  EXPECT_EQ(logs.count(log::Level::Warn, "[ogp 导入] 共享线程池 ogp-name-too-long-for-a-thread 创建失败，回退单线程: "), 1u);
  std::atomic<int> ran{0};
  // One worker takes jobs in order, so once the last job sets done, these five and the throwing
  // one are over. That the last job runs at all shows the worker survived the exception.
  for (int i = 0; i < 5; ++i) (*pool)->submit([&] { ++ran; });
  (*pool)->submit([] { throw std::runtime_error("boom"); });
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  (*pool)->submit([&] {
    std::lock_guard<std::mutex> l(mu);
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return done; });
  }
  pool->reset();  // joins the worker before the locals it used go
  EXPECT_EQ(ran.load(), 5);
  EXPECT_EQ(logs.count(log::Level::Warn, "[ogp 导入] 共享线程池 ogp-name-too-long-for-a-thread 任务异常退出: boom"), 1u);
}

TEST(StagePools, TheSharedPoolsAreBuiltOnce) {
  EXPECT_EQ(&import_crop_pool(), &import_crop_pool());
  // Holds only if the named build succeeded; the fallback pool would report one thread.
  EXPECT_EQ(import_crop_pool().thread_count(), crop_pool_threads(system::logical_processor_count()));
  EXPECT_EQ(import_prep_pool().thread_count(), prep_pool_threads(system::physical_core_count()));
}

// A value passes through even after an error has been stored, and an error yields an empty result.
// The second error is dropped, so take() returns "first"; on an unused slot it returns nothing.
TEST(KeepFirstError, PassesValuesAndKeepsTheEarliestError) {
  FirstErrorSlot slot;
  EXPECT_EQ(keep_first_error(slot, Result<int>(7)), 7);
  EXPECT_FALSE(slot.take());
  EXPECT_FALSE(keep_first_error(slot, Result<int>(make_error("first"))));
  EXPECT_FALSE(keep_first_error(slot, Result<int>(make_error("second"))));
  EXPECT_EQ(keep_first_error(slot, Result<int>(9)), 9);
  auto kept = slot.take();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->message, "first");
}

// Eight threads store 800 errors between them. Which one arrives first varies from run to run, so
// only the common start of the message is checked. Each thread copies i, since the loop goes on
// changing it.
TEST(KeepFirstError, ManyFailingItemsLeaveOneError) {
  FirstErrorSlot slot;
  std::vector<std::thread> items;
  for (int i = 0; i < 8; ++i)
    items.emplace_back([&, i] {
      for (int k = 0; k < 100; ++k) keep_first_error(slot, Result<int>(make_error("item " + std::to_string(i))));
    });
  for (auto& t : items) t.join();
  auto kept = slot.take();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->message.rfind("item ", 0), 0u);
}

}  // namespace
}  // namespace zv::optimal_group_photo
