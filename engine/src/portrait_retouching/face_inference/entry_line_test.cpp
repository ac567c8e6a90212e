/*
 * Checks which thread runs a job, that finish waits, and how a fault travels, by letting jobs
 * count into locals captured by reference. Those locals are declared before the line, so they
 * outlive its threads. Where a job waits for something to happen beside it, the wait has a time
 * limit, so a break shows as a failed expectation and not as a hang.
 */
#include "portrait_retouching/face_inference/entry_line.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zv::face_inference {
namespace {

TEST(EntryLine, RunsEachJobOnItsOwnThreadsWhileTheCallerGoesOnAndFinishWaitsForAll) {
  std::promise<void> parsed_on;
  std::shared_future<void> go = parsed_on.get_future().share();
  std::mutex mu;
  std::vector<int> ran(6, 0);
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  EntryLine line(2, [&](std::size_t i) {
    if (std::this_thread::get_id() == caller) on_caller = true;
    // The first job waits for the caller, which can only go on if push
    // did not run it in place.
    if (i == 0 && go.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return;
    const std::lock_guard lock(mu);
    ++ran[i];
  });
  line.push(0);
  parsed_on.set_value();
  for (std::size_t i = 1; i < ran.size(); ++i) line.push(i);
  line.finish();
  EXPECT_FALSE(on_caller);
  EXPECT_EQ(ran, std::vector<int>(6, 1));
}

TEST(EntryLine, AFinisherThatHelpsRunsTheQueuedJobsBesideTheLinesThread) {
  for (const bool helps : {false, true}) {
    std::atomic<int> running{0}, on_caller{0}, met{0};
    const auto caller = std::this_thread::get_id();
    EntryLine line(
        1,
        [&](std::size_t) {
          if (std::this_thread::get_id() == caller) ++on_caller;
          ++running;
          // Each job waits for the other to run beside it: with the line's
          // one thread, only a finisher that helps can run it.
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(helps ? 20000 : 300);
          while (running.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
          if (running.load() >= 2) ++met;
        },
        helps);
    line.push(0);
    line.push(1);
    line.finish();
    // running never goes down. Without help the first job waits out its 300 ms alone, then the
    // second raises running to 2 and counts itself, so met is 1. With help both are inside at once
    // and met is 2.
    EXPECT_EQ(met.load(), helps ? 2 : 1) << helps;
    EXPECT_EQ(on_caller.load(), helps ? 1 : 0) << helps;
  }
}

TEST(EntryLine, AFaultReachesFinishAndTheJobsAfterItAreNotRun) {
  for (const std::size_t threads : {std::size_t(0), std::size_t(1)}) {
    std::atomic<int> ran{0};
    EntryLine line(threads, [&](std::size_t i) {
      ++ran;
      if (i == 0) throw std::runtime_error("parse failed");
    });
    for (std::size_t i = 0; i < 4; ++i) line.push(i);
    EXPECT_THROW(line.finish(), std::runtime_error) << threads << " threads";
    // With no thread, job 0 throws inside push and the next three pushes return early. With one
    // thread, jobs 1 to 3 are either cleared from the queue or refused by push, depending on
    // timing.
    EXPECT_EQ(ran.load(), 1) << threads << " threads";
    EXPECT_NO_THROW(line.finish()) << "a fault is given once";
  }
}

}  // namespace
}  // namespace zv::face_inference
