#include <gtest/gtest.h>

#include <thread>

#include "common/system/vector_state.hpp"

namespace zv::system {
namespace {

// Sets an upper half as AVX code that leaves without clearing does.
void leave_upper_half_in_use() { asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }

bool cpu_can_show_it() {
  if (!__builtin_cpu_supports("avx")) return false;
  leave_upper_half_in_use();
  return upper_vector_state_in_use();
}

TEST(VectorState, ClearingLeavesNoUpperHalfInUseHereNorInAThreadMadeAfter) {
  if (!cpu_can_show_it()) GTEST_SKIP() << "this CPU has no AVX or does not tell which state is in use";
  // A thread made now starts with this one's registers.
  bool inherited = false;
  std::thread([&] { inherited = upper_vector_state_in_use(); }).join();
  EXPECT_TRUE(inherited);
  clear_upper_vector_state();
  EXPECT_FALSE(upper_vector_state_in_use());
  bool made_after = true;
  std::thread([&] { made_after = upper_vector_state_in_use(); }).join();
  EXPECT_FALSE(made_after);
}

}  // namespace
}  // namespace zv::system
