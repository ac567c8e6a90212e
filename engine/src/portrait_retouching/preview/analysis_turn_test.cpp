#include "portrait_retouching/preview/analysis_turn.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::retouch_preview {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `done` holds.
template <class F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Openings 1, 2 and 3 wait while 10 analyses; 2 is stopped while it waits.
// Once 10 ends, 3 (begun last) goes before 1, alone; 2 never goes.
TEST(AnalysisTurn, OneAtATimeTheLatestFirstAndAStoppedOneNever) {
  AnalysisTurn turn;
  std::mutex mu;
  std::vector<uint64_t> order;
  std::atomic<int> running{0}, most{0};
  std::atomic<bool> stop_two{false};
  std::atomic<int> waiting{0};
  const auto analyse = [&](uint64_t opening, const std::atomic<bool>* stop) {
    ++waiting;
    AnalysisTurn::Held held = turn.take(opening, [stop] { return stop && stop->load(); });
    --waiting;
    if (!held) return;
    const int now = ++running;
    most = std::max(most.load(), now);
    {
      std::lock_guard lock(mu);
      order.push_back(opening);
    }
    std::this_thread::sleep_for(30ms);
    --running;
  };
  AnalysisTurn::Held first = turn.take(10, {});
  ASSERT_TRUE(first);
  std::thread one(analyse, 1, nullptr);
  ASSERT_TRUE(eventually([&] { return waiting == 1; }));
  std::thread two(analyse, 2, &stop_two);
  ASSERT_TRUE(eventually([&] { return waiting == 2; }));
  std::thread three(analyse, 3, nullptr);
  ASSERT_TRUE(eventually([&] { return waiting == 3; }));
  stop_two = true;
  ASSERT_TRUE(eventually([&] { return waiting == 2; }));
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(order.empty()) << "an opening went while another analysed";
  }
  first = AnalysisTurn::Held();
  one.join();
  two.join();
  three.join();
  EXPECT_EQ(order, (std::vector<uint64_t>{3, 1}));
  EXPECT_EQ(most, 1);
  // Free again: the next opening goes at once.
  EXPECT_TRUE(turn.take(4, [] { return true; }));
}

// Exports take opening 0: two at once both go, one at a time, after the
// opening that waits with them.
TEST(AnalysisTurn, ExportsGoAfterTheOpeningsAndEachInTurn) {
  AnalysisTurn turn;
  std::mutex mu;
  std::vector<uint64_t> order;
  std::atomic<int> waiting{0}, running{0}, most{0};
  const auto analyse = [&](uint64_t opening) {
    ++waiting;
    AnalysisTurn::Held held = turn.take(opening, {});
    --waiting;
    ASSERT_TRUE(held);
    const int now = ++running;
    most = std::max(most.load(), now);
    {
      std::lock_guard lock(mu);
      order.push_back(opening);
    }
    std::this_thread::sleep_for(20ms);
    --running;
  };
  AnalysisTurn::Held first = turn.take(9, {});
  std::thread export_one(analyse, 0), export_two(analyse, 0);
  ASSERT_TRUE(eventually([&] { return waiting == 2; }));
  std::thread opening(analyse, 5);
  ASSERT_TRUE(eventually([&] { return waiting == 3; }));
  std::this_thread::sleep_for(30ms);  // each has asked at least once
  first = AnalysisTurn::Held();
  export_one.join();
  export_two.join();
  opening.join();
  EXPECT_EQ(order, (std::vector<uint64_t>{5, 0, 0}));
  EXPECT_EQ(most, 1);
}

}  // namespace
}  // namespace zv::retouch_preview
