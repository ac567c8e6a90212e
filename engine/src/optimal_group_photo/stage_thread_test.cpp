// Stage threads report their value or the exception that ended them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "optimal_group_photo/stage_thread.hpp"

namespace zv::optimal_group_photo {
namespace {

// A body that throws must not end the process: its text comes back from join() as an ordinary
// error.
TEST(StageThread, JoinGivesTheValueOrThePanicText) {
  StageThread<double> fine([] { return 2.5; });
  StageThread<Unit> failing([]() -> Unit { throw std::runtime_error("ogp import fallback pool"); });
  auto value = fine.join();
  ASSERT_TRUE(value.ok());
  EXPECT_DOUBLE_EQ(*value, 2.5);
  auto panic = failing.join();
  ASSERT_FALSE(panic.ok());
  EXPECT_EQ(panic.message(), "ogp import fallback pool");
}

// The gate opens only after the StageThread is gone, so its destructor runs while the body is
// still waiting; a destructor that joined would hang here. The body holds its own shared
// references to both flags and touches nothing in this frame.
TEST(StageThread, AThreadNotJoinedEndsByItselfWithWhatItOwns) {
  auto gate = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    StageThread<Unit> left([gate, ended] {
      while (!*gate) std::this_thread::yield();
      *ended = true;
      return Unit{};
    });
  }
  *gate = true;
  while (!*ended) std::this_thread::yield();
  EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace zv::optimal_group_photo
