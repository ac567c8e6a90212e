#include <gtest/gtest.h>

#include <thread>

#include "common/system/vector_state.hpp"

namespace zv::system {
namespace {

// Sets an upper half as AVX code that leaves without clearing does.
void leave_upper_half_in_use() { asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }

bool in_a_new_thread() {
  bool in_use = true;
  std::thread([&] { in_use = upper_vector_state_in_use(); }).join();
  return in_use;
}

// What the code promises: once cleared, nothing is in use here, nor in a
// thread made after. Whether a thread made while a half is in use starts
// with it is the processor's and the kernel's affair, and not asserted.
TEST(VectorState, ClearingLeavesNoUpperHalfInUseHereNorInAThreadMadeAfter) {
  if (!__builtin_cpu_supports("avx")) {
    clear_upper_vector_state();  // a no-op there, and safe
    EXPECT_FALSE(upper_vector_state_in_use());
    GTEST_SKIP() << "this CPU has no AVX: clearing is a no-op, checked only that it runs";
  }
  leave_upper_half_in_use();
  const bool cpu_tells = upper_vector_state_in_use();
  clear_upper_vector_state();
  EXPECT_FALSE(upper_vector_state_in_use());
  EXPECT_FALSE(in_a_new_thread());
  if (!cpu_tells) GTEST_SKIP() << "this CPU does not tell which state is in use: checked only that clearing runs";
  // The check can see a half in use, so the two above are not vacuous.
  leave_upper_half_in_use();
  EXPECT_TRUE(upper_vector_state_in_use());
  clear_upper_vector_state();
  EXPECT_FALSE(upper_vector_state_in_use());
}

}  // namespace
}  // namespace zv::system
