#include "common/system/system_init.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/log/log_capture.hpp"
#include "common/system/decode_budget.hpp"
#include "common/system/system_flags.hpp"

namespace zv::system {
namespace {

using log::Level;

bool gpu_fails() { return false; }
bool gpu_works() { return true; }

// Resets the initialised flag on both sides of a test, since otherwise init_system would return
// early and skip the hook.
class SystemInitTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_initialized(); }
  void TearDown() override {
    testing::set_gpu_init_hook(nullptr);
    testing::reset_initialized();
  }
};

TEST_F(SystemInitTest, GpuFailureStillInitialisesOnceOnCpu) {
  testing::set_gpu_init_hook(gpu_fails);
  log::testing::ScopedCapture capture;
  EXPECT_EQ(init_system(), "System initialized");
  EXPECT_TRUE(system_initialized());
  EXPECT_EQ(capture.count(Level::Info, "系统初始化完成"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "✗"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "✓"), 0u);
  // Two rules frame the opening title and two frame the closing line.
  EXPECT_EQ(capture.count(Level::Info, "========================================"), 4u);
  EXPECT_FALSE(onnx_gpu_enabled());  // acceleration waits for its own switch

  capture.clear();
  EXPECT_EQ(init_system(), "System already initialized");
  // The repeated call logs the skip message and nothing else, so start-up did not run again.
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "系统已初始化，跳过重复初始化");
}

TEST_F(SystemInitTest, InstalledContextIsAnnounced) {
  testing::set_gpu_init_hook(gpu_works);
  log::testing::ScopedCapture capture;
  EXPECT_EQ(init_system(), "System initialized");
  // The count matches part of a message, so an adapter name after this text does no harm.
  EXPECT_EQ(capture.count(Level::Info, "✓ GPU 计算已初始化"), 1u);
}

TEST(OnnxAcceleration, ConfigureClearsTheSessionFlag) {
  log::testing::ScopedCapture capture;
  configure_onnx_acceleration(false);
  EXPECT_FALSE(onnx_gpu_acceleration_active());
  EXPECT_EQ(capture.count("ONNX 加速：用户关闭 GPU，使用 CPU"), 1u);
  configure_onnx_acceleration(true);
  set_onnx_gpu_session_active(true);  // as a GPU session build does
  EXPECT_TRUE(onnx_gpu_acceleration_active());
  configure_onnx_acceleration(true);
  EXPECT_FALSE(onnx_gpu_acceleration_active());
  EXPECT_EQ(capture.count("✓ ONNX GPU 加速已启用（DirectML → CPU）"), 2u);
  // Leaves the switch off, which the start-up test expects to find in the same process.
  configure_onnx_acceleration(false);
  EXPECT_EQ(get_version(), "v0.1.0");
  EXPECT_EQ(test_ffi(), "FFI OK");
}

TEST(DecodeBudget, OversizedRequestWaitsForEverythingElse) {
  ASSERT_EQ(decode_budget::in_use(), 0u);
  // Holds a little of the budget so that the large request has something to wait for.
  const uint64_t small = decode_budget::acquire(1000);
  std::atomic<bool> got{false};
  uint64_t big = 0;
  std::thread waiter([&] {
    big = decode_budget::acquire(300'000'000);
    got = true;
  });
  // The waiter cannot get the whole budget while 1000 bytes are in use.
  for (int i = 0; i < 50 && !got; ++i) std::this_thread::yield();
  // Giving the waiter time to run cannot prove that it blocks, but a grant made too early is
  // likely to show here.
  EXPECT_FALSE(got.load());
  decode_budget::release(small);
  waiter.join();
  // The request for 300,000,000 is granted as the whole budget, so the returned amount, not the
  // requested one, is what to release.
  EXPECT_EQ(big, decode_budget::kBudgetBytes);
  // Releasing 5 more than was granted must leave zero in use, not wrap below it.
  decode_budget::release(big + 5);
  EXPECT_EQ(decode_budget::in_use(), 0u);
}

}  // namespace
}  // namespace zv::system
