#include "common/parallel/run_beside.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace zv {
namespace {

TEST(RunBeside, WorksRunInTheirOrderOnAnotherThreadAndCanBeWaitedFor) {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 50; ++i)
    run_beside([&, i] {
      std::lock_guard<std::mutex> guard(mutex);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  run_beside([] { throw std::runtime_error("a failing work"); });
  run_beside([&] {
    std::lock_guard<std::mutex> guard(mutex);
    order.push_back(50);
  });
  wait_for_work_beside();
  std::lock_guard<std::mutex> guard(mutex);
  ASSERT_EQ(order.size(), 51u);  // a failing work stops none after it
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace zv
