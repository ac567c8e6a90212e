/*
 * Checks that works handed to the helper thread run in order and off the calling thread, even
 * after one of them throws, and that a value handed over is destroyed there once. Each test calls
 * wait_for_work_beside before it reads what the works recorded.
 */
#include "common/parallel/run_beside.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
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
  // The works refer to this test's locals, so nothing below may be read before they have all run.
  wait_for_work_beside();
  std::lock_guard<std::mutex> guard(mutex);
  ASSERT_EQ(order.size(), 51u);  // a failing work stops none after it
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// What is handed over is freed there, once, and not where it was handed.
TEST(RunBeside, AValueFreedBesideIsFreedOnTheHelperThreadOnce) {
  struct Noted {
    std::vector<std::thread::id>* freed_on;
    explicit Noted(std::vector<std::thread::id>* on) : freed_on(on) {}
    // Emptying the source keeps a moved-from value silent in its destructor; otherwise one
    // hand-over would be recorded several times.
    Noted(Noted&& other) noexcept : freed_on(std::exchange(other.freed_on, nullptr)) {}
    ~Noted() {
      if (freed_on) freed_on->push_back(std::this_thread::get_id());
    }
  };
  std::vector<std::thread::id> freed_on;
  {
    Noted value(&freed_on);
    free_beside(std::move(value));
  }
  wait_for_work_beside();
  ASSERT_EQ(freed_on.size(), 1u);
  EXPECT_NE(freed_on.front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace zv
