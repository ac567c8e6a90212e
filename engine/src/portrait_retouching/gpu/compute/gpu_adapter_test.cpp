#include "portrait_retouching/gpu/compute/gpu_adapter.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/gpu/compute/gpu_device.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu {
namespace {

AdapterInfo adapter(const char* name, AdapterType type, size_t index, bool compute = true) {
  AdapterInfo a;
  a.name = name;
  a.type = type;
  a.enumeration_index = index;
  a.has_compute_queue = compute;
  return a;
}

TEST(AdapterChoice, DiscreteThenIntegratedThenTheRestInEnumerationOrder) {
  const std::vector<AdapterInfo> adapters = {
      adapter("cpu", AdapterType::Cpu, 0),
      adapter("igpu-a", AdapterType::IntegratedGpu, 1),
      adapter("virtual", AdapterType::VirtualGpu, 2),
      adapter("dgpu-no-compute", AdapterType::DiscreteGpu, 3, false),
      adapter("other", AdapterType::Other, 4),
      adapter("dgpu", AdapterType::DiscreteGpu, 5),
      adapter("igpu-b", AdapterType::IntegratedGpu, 6),
  };
  std::vector<std::string> names;
  for (size_t i : adapter_preference_order(adapters)) names.push_back(adapters[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"dgpu", "igpu-a", "igpu-b", "other", "virtual"}));
  EXPECT_TRUE(adapter_preference_order({}).empty());
}

TEST(AdapterChoice, TheSoftwareDeviceIsTakenOnlyWhenForcedAndThenAlone) {
  const std::vector<AdapterInfo> software_only = {adapter("llvm", AdapterType::Cpu, 0)};
  EXPECT_TRUE(adapter_preference_order(software_only).empty());
  EXPECT_EQ(adapter_preference_order(software_only, true), std::vector<size_t>{0});

  const std::vector<AdapterInfo> mixed = {
      adapter("cpu-no-compute", AdapterType::Cpu, 0, false),
      adapter("igpu", AdapterType::IntegratedGpu, 1),
      adapter("cpu", AdapterType::Cpu, 2),
  };
  EXPECT_EQ(adapter_preference_order(mixed), std::vector<size_t>{1});
  EXPECT_EQ(adapter_preference_order(mixed, true), std::vector<size_t>{2});
}

AdapterLimits webgpu_capable() {
  AdapterLimits l;
  l.max_storage_buffer_binding_size = 134217728;
  l.max_buffer_size = 4294967295ull;
  l.max_uniform_buffer_binding_size = 65536;
  l.max_compute_workgroups_per_dimension = 65535;
  l.max_compute_workgroup_size_x = 1024;
  l.max_compute_invocations_per_workgroup = 1024;
  l.max_storage_buffers_per_shader_stage = 8;
  l.max_bind_groups = 4;
  return l;
}

TEST(RequiredLimits, StorageIsTheAdaptersAndBufferSizeIsCappedBelowTwoGiB) {
  auto req = required_limits_for(webgpu_capable());
  ASSERT_TRUE(req.ok()) << req.message();
  EXPECT_EQ(req->max_storage_buffer_binding_size, 134217728u);
  EXPECT_EQ(req->max_buffer_size, 2147483647u);  // 4 GiB adapter: 2^31 - 1, not 2^31
  EXPECT_EQ(req->max_compute_workgroups_per_dimension, 65535u);

  AdapterLimits small = webgpu_capable();
  small.max_buffer_size = 1 << 20;
  EXPECT_EQ(required_limits_for(small)->max_buffer_size, uint64_t(1) << 20);
}

TEST(RequiredLimits, AdapterBelowTheDefaultsIsRefusedByName) {
  AdapterLimits weak = webgpu_capable();
  weak.max_compute_invocations_per_workgroup = 128;
  auto req = required_limits_for(weak);
  ASSERT_FALSE(req.ok());
  EXPECT_NE(req.message().find("max_compute_invocations_per_workgroup=128"), std::string::npos) << req.message();
}

TEST(Direct3D12Branch, FindsNoAdapterOnThisPlatform) {
  EXPECT_TRUE(GpuInstance::create(GpuBackend::Direct3D12).adapters().empty());
  auto ctx = create_gpu_context(GpuBackend::Direct3D12);
  ASSERT_FALSE(ctx.ok());
  EXPECT_EQ(ctx.message(), "未找到可用的 GPU 适配器");
  EXPECT_EQ(backend_name(GpuBackend::Direct3D12), "Dx12");
  EXPECT_EQ(backend_name(GpuBackend::Vulkan), "Vulkan");
}

}  // namespace
}  // namespace zv::gpu
