#include "portrait_retouching/gpu/gpu_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu {
namespace {

using log::Level;
using log::testing::ScopedCapture;

class GpuContextInit : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_gpu_context_slot(); }
  void TearDown() override { testing::reset_gpu_context_slot(); }
};

TEST_F(GpuContextInit, BeforeInitNothingIsAvailable) {
  EXPECT_FALSE(gpu_available());
  EXPECT_FALSE(export_chain_available());
  EXPECT_FALSE(gpu_adapter_description().has_value());
  auto guard = lock_gpu_context();
  ASSERT_FALSE(guard.ok());
  EXPECT_EQ(guard.message(), "GPU 未初始化");
}

TEST_F(GpuContextInit, VulkanInitInstallsTheContextAndLogsEachStep) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  ::setenv("XDG_CACHE_HOME", testing::test_tmp_dir().c_str(), 1);
  ::setenv(kForceFallbackAdapterEnv, "1", 1);
  ScopedCapture capture;
  ASSERT_TRUE(init_gpu_context());
  EXPECT_TRUE(gpu_available());
  const auto description = gpu_adapter_description();
  ASSERT_TRUE(description.has_value());
  std::cout << "[ device ] " << *description << "\n";
  EXPECT_NE(description->find(" (Vulkan)"), std::string::npos);

  const char* in_order[] = {
      "[gpu] DirectX 12 不可用: 未找到可用的 GPU 适配器，回退 Vulkan",
      "[gpu] 适配器: ",
      "[gpu] 限制: max_storage_buffer_binding_size=",
      "[gpu] 正在 request_device…",
      "[gpu] request_device 完成，编译 compute 管线…",
      "[gpu] 管线可用: stage_b=",
  };
  const auto records = capture.records();
  size_t at = 0;
  for (const char* line : in_order) {
    while (at < records.size() && records[at].message.rfind(line, 0) != 0) ++at;
    ASSERT_LT(at, records.size()) << "missing or out of order: " << line;
    EXPECT_EQ(records[at].target, "zorvik_ai_native::portrait_retouching::gpu::compute::context");
  }
  EXPECT_EQ(capture.count("选用 DirectX 12"), 0u);
  EXPECT_EQ(capture.count(Level::Info, "[gpu] 适配器: " + description->substr(0, description->size())), 1u);
  EXPECT_EQ(capture.count(Level::Warn, "GPU 计算初始化失败"), 0u);
}

// A machine whose only Vulkan device is the software rasteriser runs the CPU
// twins: the software device is slower than they are.
TEST_F(GpuContextInit, OnlyTheSoftwareDeviceMeansNoContextUnlessForced) {
  const auto adapters = GpuInstance::create(GpuBackend::Vulkan).adapters();
  const bool software_only =
      !adapters.empty() && std::all_of(adapters.begin(), adapters.end(),
                                       [](const AdapterInfo& a) { return a.type == AdapterType::Cpu; });
  if (!software_only) GTEST_SKIP() << "needs a machine whose only Vulkan device is a CPU-type device";
  ::setenv("XDG_CACHE_HOME", testing::test_tmp_dir().c_str(), 1);
  ::unsetenv(kForceFallbackAdapterEnv);
  ScopedCapture capture;
  EXPECT_FALSE(init_gpu_context());
  EXPECT_FALSE(gpu_available());
  EXPECT_EQ(capture.count(Level::Warn, "[gpu] GPU 计算初始化失败: 未找到可用的 GPU 适配器"), 1u);
  EXPECT_EQ(capture.count("[gpu] 适配器: "), 0u);

  ::setenv(kForceFallbackAdapterEnv, "1", 1);
  auto forced = create_gpu_context(GpuBackend::Vulkan, testing::test_context_options());
  ASSERT_TRUE(forced.ok()) << forced.message();
  EXPECT_EQ((*forced)->device.adapter().type, AdapterType::Cpu);
}

// Stands in for a driver that blocks in device creation past the deadline.
TEST_F(GpuContextInit, TimeOutLeavesGpuOffEvenAfterTheThreadFinishes) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  std::future<void> thread_done = finished.get_future();
  auto late = testing::vulkan_hidden() ? nullptr : testing::shared_live_context();
  ScopedCapture capture;
  const bool ok = testing::init_gpu_context_with(
      [&, released](std::promise<GpuInitResult> sender) {
        released.wait();
        if (late) {
          sender.set_value(late);
        } else {
          sender.set_value(make_error("no device"));
        }
        finished.set_value();
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(kGpuInitDeadline));
  EXPECT_FALSE(ok);
  EXPECT_EQ(capture.count(Level::Warn, "[gpu] GPU 计算初始化失败: GPU 初始化超时（3 秒）"), 1u);
  release.set_value();
  thread_done.wait();
  EXPECT_FALSE(gpu_available());
}

TEST_F(GpuContextInit, ThreadErrorAndThreadFaultEndAsWarnings) {
  struct Case {
    const char* name;
    testing::InitThreadBody body;
    const char* warning;
  } cases[] = {
      {"error", [](std::promise<GpuInitResult> s) { s.set_value(make_error("vkCreateDevice: VK_ERROR_INITIALIZATION_FAILED")); },
       "[gpu] GPU 计算初始化失败: vkCreateDevice: VK_ERROR_INITIALIZATION_FAILED"},
      {"fault", [](std::promise<GpuInitResult>) { throw std::runtime_error("driver fault"); },
       "[gpu] GPU 计算初始化失败: GPU 初始化线程异常退出"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedCapture capture;
    EXPECT_FALSE(testing::init_gpu_context_with(c.body, std::chrono::milliseconds(3000)));
    EXPECT_EQ(capture.count(Level::Warn, c.warning), 1u);
    EXPECT_FALSE(gpu_available());
  }
}

TEST_F(GpuContextInit, FaultUnderTheLockTurnsGpuOffForTheProcess) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  testing::install_gpu_context(testing::shared_live_context());
  ASSERT_TRUE(gpu_available());
  try {
    auto guard = lock_gpu_context();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("validation error");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(testing::gpu_context_lock_faulted());
  EXPECT_FALSE(gpu_available());
  EXPECT_FALSE(export_chain_available());
  auto again = lock_gpu_context();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "获取 GPU 上下文锁失败");
}

TEST_F(GpuContextInit, OrdinaryReleaseKeepsTheLockHealthy) {
  if (testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  testing::install_gpu_context(testing::shared_live_context());
  {
    auto guard = lock_gpu_context();
    ASSERT_TRUE(guard.ok());
    auto moved = std::move(guard.value());
    EXPECT_GT(moved->max_storage_buffer_binding_size, 0u);
  }
  EXPECT_FALSE(testing::gpu_context_lock_faulted());
  EXPECT_TRUE(gpu_available());
}

}  // namespace
}  // namespace zv::gpu
