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
    ids.push_back(std::async(std::launch::async, [] { return register_task(kOgpImportTask).id(); }));
  }
  std::set<uint64_t> seen;
  for (auto& f : ids) seen.insert(f.get());
  EXPECT_EQ(seen.size(), 8u);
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

TEST(TaskRegistry, CancellationMarksRunningTasksAndWaitsForTheirEnd) {
  std::promise<uint64_t> started;
  std::promise<void> seen_cancel;
  std::thread task([&] {
    FaceTaskGuard guard = register_task(kFaceClusteringTask);
    started.set_value(guard.id());
    while (!is_task_cancelled(guard.id())) std::this_thread::yield();
    seen_cancel.set_value();
  });
  const uint64_t id = started.get_future().get();
  EXPECT_EQ(cancel_tasks_of_type(kFaceClusteringTask), 1u);  // returns once the guard is gone
  seen_cancel.get_future().get();
  task.join();
  EXPECT_FALSE(is_running(id));
  EXPECT_FALSE(is_task_cancelled(id));  // the mark never outlives its task
  EXPECT_EQ(cancel_tasks_of_type(kFaceClusteringTask), 0u);
}

TEST(TaskRegistry, PoisonedLocksAreRecoveredOnceAndCleared) {
  testing::running_face_tasks_mutex().mark_poisoned_for_testing();
  testing::running_task_types_mutex().mark_poisoned_for_testing();
  testing::cancelled_tasks_mutex().mark_poisoned_for_testing();
  log::testing::ScopedCapture capture;
  {
    FaceTaskGuard guard = register_task(kFaceClusteringTask);
    EXPECT_TRUE(is_running(guard.id()));
  }
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒，继续恢复: RUNNING_FACE_TASKS"), 1u);
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒，继续恢复: RUNNING_TASK_TYPES"), 1u);
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒，继续恢复: CANCELLED_TASKS"), 1u);
  // The next task starts clean: no more recovery logs.
  { FaceTaskGuard guard = register_task(kFaceClusteringTask); }
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒"), 3u);
}

TEST(TaskRegistry, ALockLeftByAnExceptionIsPoisoned) {
  RecoveringMutex mu;
  try {
    auto g = lock_recovering(mu, "TEST_LOCK");
    throw std::runtime_error("inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mu.poisoned_for_testing());
  log::testing::ScopedCapture capture;
  { auto g = lock_recovering(mu, "TEST_LOCK"); }
  EXPECT_EQ(capture.count(Level::Error, "互斥锁已中毒，继续恢复: TEST_LOCK"), 1u);
  EXPECT_FALSE(mu.poisoned_for_testing());
}

}  // namespace
}  // namespace zv::face_cluster::service
