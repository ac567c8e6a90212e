/*
 * Checks registration, cancellation and lock poisoning through the registry's public functions and
 * the lines it logs. The tables, the id counter and the poison marks belong to the process and
 * carry over from one test to the next, so the tests compare ids they obtained themselves rather
 * than fixed numbers. Log counts cover only what happens while a test's capture is in place.
 */
#include "face_cluster/task_registry.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/log/log_capture.hpp"

namespace zv::face_cluster::service {
namespace {

using log::Level;

TEST(TaskRegistry, IdsAreFreshAndAGuardClearsEveryRegistry) {
  log::testing::ScopedCapture capture;
  uint64_t id = 0;
  {
    FaceTaskGuard guard = register_task(kFaceClusteringTask);
    id = guard.id();
    EXPECT_GE(id, 1u);
    EXPECT_TRUE(is_running(id));
    EXPECT_TRUE(has_type_entry(id));
    EXPECT_FALSE(is_task_cancelled(id));
  }
  EXPECT_FALSE(is_running(id));
  EXPECT_FALSE(has_type_entry(id));
  EXPECT_EQ(capture.count(Level::Info, "任务 #" + std::to_string(id) + " (face_clustering) 已启动"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "任务 #" + std::to_string(id) + " (face_clustering) 已结束"), 1u);

  // Concurrent registrations never share an id.
  std::vector<std::future<uint64_t>> ids;
  for (int i = 0; i < 8; ++i) {
    // The temporary guard dies as the lambda returns, so tasks may already be gone when others
    // register; their ids must differ all the same.
    ids.push_back(std::async(std::launch::async, [] { return register_task(kOgpImportTask).id(); }));
  }
  std::set<uint64_t> seen;
  for (auto& f : ids) seen.insert(f.get());
  EXPECT_EQ(seen.size(), 8u);
  // Ids only grow, so even the smallest of the eight lies above the earlier one.
  EXPECT_GT(*seen.begin(), id);
}

TEST(TaskRegistry, UnknownTypeTouchesNothing) {
  log::testing::ScopedCapture capture;
  uint64_t id = 0;
  {
    FaceTaskGuard guard = register_task("scene_split");
    id = guard.id();
    EXPECT_FALSE(is_running(id));
  }
  // The start and end lines share this prefix, so one count covers registration and release.
  EXPECT_EQ(capture.count("任务 #"), 0u);
}

TEST(TaskRegistry, GuardDroppedWhileUnwindingStillUnregisters) {
  uint64_t id = 0;
  try {
    FaceTaskGuard guard = register_task(kFaceClusteringTask);
    id = guard.id();
    throw std::runtime_error("batch failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(is_running(id));
  EXPECT_FALSE(has_type_entry(id));
}

// A second task of another type stays registered throughout, to show that marking and waiting look
// at one type only.
TEST(TaskRegistry, CancellationMarksRunningTasksOfItsTypeAndWaitsForTheirEnd) {
  log::testing::ScopedCapture capture;
  FaceTaskGuard other = register_task(kOgpImportTask);
  std::promise<uint64_t> started;
  std::thread task([&] {
    FaceTaskGuard guard = register_task(kFaceClusteringTask);
    // Sent after registration, so the cancel call below cannot run before there is a task to find.
    started.set_value(guard.id());
    while (!is_task_cancelled(guard.id())) std::this_thread::yield();
  });
  const uint64_t id = started.get_future().get();
  cancel_tasks_of_type(kFaceClusteringTask);  // returns once the guard is gone
  // unregister_task removes the running entry, which ends the wait, before it erases the mark.
  // Joining makes sure the mark is gone too before the checks below.
  task.join();
  EXPECT_FALSE(is_running(id));
  EXPECT_FALSE(is_task_cancelled(id));  // the mark never outlives its task
  EXPECT_TRUE(is_running(other.id()));
  EXPECT_FALSE(is_task_cancelled(other.id())) << "another type is left alone";
  EXPECT_EQ(capture.count(Level::Warn, "取消 1 个正在运行的 face_clustering 任务"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "已标记任务 #" + std::to_string(id) + " 为取消状态"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "face_clustering 任务已全部退出 (耗时 "), 1u);

  EXPECT_EQ(cancel_tasks_of_type(kFaceClusteringTask), 0u);
  EXPECT_EQ(capture.count(Level::Info, "没有正在运行的 face_clustering 任务"), 1u);
}

// The guard is held by the very thread that waits, so the wait cannot succeed and this test takes
// about 3 s.
TEST(TaskRegistry, ATaskThatNeverStopsEndsTheWaitWithAWarningAndStaysMarked) {
  log::testing::ScopedCapture capture;
  uint64_t id = 0;
  {
    FaceTaskGuard stubborn = register_task(kOgpImportTask);
    id = stubborn.id();
    cancel_tasks_of_type(kOgpImportTask);
    EXPECT_EQ(capture.count(Level::Warn, "等待 ogp_import 任务退出超时，仍有 1 个在运行"), 1u);
    EXPECT_TRUE(is_task_cancelled(id));
  }
  EXPECT_FALSE(is_task_cancelled(id));
}

// These marks are never taken back, so tests that run later in the same process log the errors as
// well.
TEST(TaskRegistry, PoisonedLocksKeepTheirMarkAndLogAtEveryUse) {
  testing::running_face_tasks_mutex().mark_poisoned();
  testing::running_task_types_mutex().mark_poisoned();
  testing::cancelled_tasks_mutex().mark_poisoned();
  log::testing::ScopedCapture capture;
  {
    FaceTaskGuard guard = register_task(kFaceClusteringTask);
    EXPECT_TRUE(is_running(guard.id()));
  }
  // Three uses so far: registering, is_running and releasing. The next guard adds two, for a total
  // of five.
  const size_t first = capture.count(Level::Error, "互斥锁已中毒，继续恢复: RUNNING_FACE_TASKS");
  EXPECT_GE(first, 1u);
  EXPECT_GE(capture.count(Level::Error, "互斥锁已中毒，继续恢复: RUNNING_TASK_TYPES"), 1u);
  // With no cancellation here, this line comes from the release, which clears the mark table even
  // for an unmarked task.
  EXPECT_GE(capture.count(Level::Error, "互斥锁已中毒，继续恢复: CANCELLED_TASKS"), 1u);
  { FaceTaskGuard guard = register_task(kFaceClusteringTask); }
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒，继续恢复: RUNNING_FACE_TASKS"), first + 2)
      << "the mark stays, so the next task's registration and release log again";
}

// The guard is destroyed with one more exception in flight than when it was built, which sets the
// mark.
TEST(TaskRegistry, ALockLeftByAnExceptionIsPoisoned) {
  RecoveringMutex mu;
  try {
    auto g = lock_recovering(mu, "TEST_LOCK");
    throw std::runtime_error("inside");
  } catch (const std::runtime_error&) {
  }
  // poisoned() locks the mutex itself, so it also shows that unwinding released it; it logs
  // nothing, leaving the count below to the two guards.
  EXPECT_TRUE(mu.poisoned());
  log::testing::ScopedCapture capture;
  { auto g = lock_recovering(mu, "TEST_LOCK"); }
  { auto g = lock_recovering(mu, "TEST_LOCK"); }
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒，继续恢复: TEST_LOCK"), 2u);
  EXPECT_TRUE(mu.poisoned());
}

}  // namespace
}  // namespace zv::face_cluster::service
