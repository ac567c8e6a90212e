/*
 * Checks that exceptions thrown inside run_gpu_guarded become error texts, and that a device
 * failure injected into a real blur step comes back as an error. The second test then runs the
 * step again to see whether the context slot was shut off or still works.
 */
#include "portrait_retouching/gpu/compute/fault_guard.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/ops/box_blur_pair.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

TEST(GpuPanicError, CarriesTheFaultsTextOrUnknown) {
  // `throw what` throws the decayed static type, so each call reaches a different handler in
  // gpu_panic_error; 42 matches none of the typed ones.
  auto thrown = [](auto what) {
    return ops::run_gpu_guarded([&]() -> Status { throw what; });
  };
  EXPECT_EQ(thrown(GpuFault("vkQueueSubmit: VK_ERROR_DEVICE_LOST")).message(),
            "GPU panic: vkQueueSubmit: VK_ERROR_DEVICE_LOST");
  EXPECT_EQ(thrown(std::string("text payload")).message(), "GPU panic: text payload");
  EXPECT_EQ(thrown(42).message(), "GPU panic: unknown");
  EXPECT_EQ(ops::run_gpu_guarded([]() -> Status { return ok_status(); }).ok(), true);
}

// Each failure of the device during a real step: the step reports it, the
// caller can fall back, and the context is left off or usable as stated.
TEST(GpuFaultGuard, DeviceFailuresDuringAStepEndAsErrorsNeverAsResults) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  // Entries prefixed "GPU panic" come from an exception that unwound through the context guard.
  // The two wait failures return plain errors and turn the GPU off through the lost device, while
  // a failed map leaves the device usable.
  struct Case {
    testing::FaultPoint point;
    const char* error;
    bool gpu_off_afterwards;
  } cases[] = {
      {testing::FaultPoint::Allocation, "GPU panic: 创建缓冲 blur_in 失败: VK_ERROR_OUT_OF_DEVICE_MEMORY", true},
      {testing::FaultPoint::Dispatch, "GPU panic: dispatch box_blur_h 被设备拒绝", true},
      {testing::FaultPoint::Submit, "GPU panic: 提交 GPU 命令失败: VK_ERROR_DEVICE_LOST", true},
      {testing::FaultPoint::WaitDeviceLost, "read_f32 同步失败", true},
      {testing::FaultPoint::WaitTimeout, "read_f32 同步失败", true},
      {testing::FaultPoint::Map, "read_f32 映射失败: VK_ERROR_MEMORY_MAP_FAILED", false},
  };
  const std::vector<float> plane(64 * 4, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    testing::reset_gpu_context_slot();
    auto ctx = testing::fresh_live_context();  // a lost device is not reused
    ASSERT_NE(ctx, nullptr);
    testing::install_gpu_context(ctx);
    testing::inject_fault(c.point);
    auto r = ops::box_blur_plane_gpu(plane, 64, 4, 2);
    // Disarmed before the assertions, since a failing ASSERT returns at once and would leave the
    // fault armed for later tests.
    testing::clear_injected_faults();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), c.error);
    EXPECT_EQ(gpu_available(), !c.gpu_off_afterwards);
    auto next = ops::box_blur_plane_gpu(plane, 64, 4, 2);
    if (c.gpu_off_afterwards) {
      ASSERT_FALSE(next.ok());
      EXPECT_EQ(next.message(), "获取 GPU 上下文锁失败");
    } else {
      ASSERT_TRUE(next.ok()) << next.message();
      EXPECT_EQ(*next, plane);  // a constant plane blurs to itself
    }
  }
  testing::reset_gpu_context_slot();
}

}  // namespace
}  // namespace zv::gpu
