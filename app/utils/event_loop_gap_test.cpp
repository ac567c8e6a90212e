// The walks' meter of the interface thread: a turn that fails a walk by the
// thread's own work prints what the thread was running and how soon it
// answered, a thread only blocked prints nothing, and a traced turn names
// the kernel's share and the machine's memory stalls.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryFile>

#include <chrono>
#include <thread>

#include "event_loop_gap.h"

namespace zv {
namespace {

using testing_support::measureEventLoopGap;
using testing_support::memoryStallsIn;
using testing_support::threadProcessorMs;

// What the process wrote to its standard error while [action] ran.
std::string stderrOf(const std::function<void()>& action) {
  QTemporaryFile file;
  EXPECT_TRUE(file.open());
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file.handle(), STDERR_FILENO);
  action();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  file.seek(0);
  return file.readAll().toStdString();
}

// A hash in Qt's library, so the sampled stack names it.
void hashFor(double processorMs) {
  const QByteArray block(4 << 20, 'z');
  const double until = threadProcessorMs() + processorMs;
  while (threadProcessorMs() < until) (void)QCryptographicHash::hash(block, QCryptographicHash::Sha256);
}

class SampledFreezes : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("ZV_GAP_SAMPLE_FREEZES", "1"); }
  void TearDown() override { qunsetenv("ZV_GAP_SAMPLE_FREEZES"); }
};

TEST_F(SampledFreezes, ABusyTurnPrintsTheThreadsWorkAndABlockedOneNothing) {
  testing_support::GapRun busy;
  const std::string busyLog = stderrOf([&] {
    busy = measureEventLoopGap([] { hashFor(3 * testing_support::kFreezeBusyMs); }, [] { return true; });
  });
  EXPECT_GE(busy.busiestGapMs, 3 * testing_support::kFreezeBusyMs);
  EXPECT_NE(busyLog.find("[stall] interface thread"), std::string::npos) << busyLog;
  EXPECT_NE(busyLog.find("of its own work"), std::string::npos) << busyLog;
  EXPECT_NE(busyLog.find("QCryptographicHash"), std::string::npos) << busyLog;
  EXPECT_NE(busyLog.find("state R"), std::string::npos) << busyLog;
  EXPECT_NE(busyLog.find("[stall] the thread answered after"), std::string::npos) << busyLog;
  EXPECT_NE(busy.worst.trace().find("ms of it in the kernel"), std::string::npos) << busy.worst.trace();

  testing_support::GapRun blocked;
  const std::string blockedLog = stderrOf([&] {
    blocked = measureEventLoopGap([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); },
                                  [] { return true; });
  });
  EXPECT_GE(blocked.longestGapMs, 400);
  EXPECT_LT(blocked.busiestGapMs, testing_support::kFreezeBusyMs);
  EXPECT_EQ(blockedLog.find("[stall]"), std::string::npos) << blockedLog;
}

TEST(MemoryStalls, ReclaimsSumTheZonesAndAMissingCountIsUnknown) {
  const struct {
    const char* vmstat;
    qint64 reclaims, compactions;
  } cases[] = {
      {"nr_free_pages 5\nallocstall_dma 0\nallocstall_normal 3\nallocstall_movable 40\ncompact_stall 7\n", 43, 7},
      {"allocstall_movable 2\ncompact_stall 0", 2, 0},
      {"nr_free_pages 5\npgfault 9\n", -1, -1},
      {"", -1, -1},
  };
  for (const auto& c : cases) {
    const testing_support::MemoryStalls stalls = memoryStallsIn(c.vmstat);
    EXPECT_EQ(stalls.reclaims, c.reclaims) << c.vmstat;
    EXPECT_EQ(stalls.compactions, c.compactions) << c.vmstat;
  }
}

}  // namespace
}  // namespace zv
