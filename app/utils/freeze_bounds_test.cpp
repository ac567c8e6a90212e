// The walks' freeze check: a failing check carries the trace of the turn that
// failed it (the thread's own work, the kernel's share and the wait for a
// processor), also when the walk keeps the worst of several stretches.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "freeze_bounds.h"

namespace zv {
namespace {

using testing_support::kFreezeBusyMs;
using testing_support::kFreezeGapMs;
using testing_support::measureEventLoopGap;
using testing_support::threadProcessorMs;
using testing_support::WorstTurns;

// The failures expectNoFreeze reports for [worst], kept from the test.
std::vector<std::string> failuresOf(const WorstTurns& worst) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    testing_support::expectNoFreeze("helper", "step", worst);
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

void work(qint64 ms) {
  const double until = threadProcessorMs() + double(ms);
  volatile unsigned sink = 0;
  while (threadProcessorMs() < until) sink = sink * 31 + 7;
}

void sleep(qint64 ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A step's worst turns, measured over [stretches] each run as one action.
WorstTurns measured(const std::vector<std::function<void()>>& stretches) {
  WorstTurns worst;
  for (const auto& stretch : stretches) worst.add(measureEventLoopGap(stretch, [] { return true; }).worst);
  return worst;
}

TEST(FreezeCheck, AFailingCheckPrintsTheTraceOfTheTurnThatFailedIt) {
  const qint64 stall = 2 * kFreezeGapMs;
  const struct {
    const char* name;
    std::vector<std::function<void()>> stretches;
    std::vector<std::string> failures;  // what each failure says, in order
    const char* traced;                 // the trace line the failures carry
  } cases[] = {
      {"quiet", {[] { work(5); }}, {}, nullptr},
      {"blocked", {[&] { sleep(stall); }}, {"helper / step: a wall-clock freeze"}, "[event loop] longest turn"},
      {"busy",
       {[&] { work(stall); }},
       {"helper / step: a wall-clock freeze", "helper / step: the interface thread's own work"},
       "[event loop] busiest turn"},
      // A walk keeps the worst of its stretches: the trace is the stalled one's.
      {"blocked after a quiet stretch",
       {[] { work(5); }, [&] { sleep(stall); }, [] { work(5); }},
       {"helper / step: a wall-clock freeze"},
       "[event loop] longest turn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WorstTurns worst = measured(c.stretches);
    const std::vector<std::string> failures = failuresOf(worst);
    ASSERT_EQ(failures.size(), c.failures.size());
    for (size_t i = 0; i < failures.size(); ++i) {
      const std::string& message = failures[i];
      EXPECT_NE(message.find(c.failures[i]), std::string::npos) << message;
      EXPECT_NE(message.find(c.traced), std::string::npos) << message;
      // The traced turn names the thread's own, kernel and waiting time.
      for (const char* figure : {"ms of it in the kernel", "ms waiting for a processor"})
        EXPECT_NE(message.find(figure), std::string::npos) << figure << "\n" << message;
    }
    if (!c.failures.empty()) {
      EXPECT_GE(worst.longestMs, stall);
      EXPECT_NE(worst.longestTrace.find("gap " + std::to_string(worst.longestMs) + " ms"), std::string::npos)
          << worst.longestTrace;
    }
  }
}

}  // namespace
}  // namespace zv
