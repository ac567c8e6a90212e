#pragma once

// Backends, adapters and the limits a device is asked for.
//
// The context tries Direct3D 12 first and Vulkan second. Direct3D 12 does
// not exist on this platform: its branch keeps its place in the order and
// finds no adapter, so the Vulkan branch runs (see enumerate_adapters).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zv::gpu {

enum class GpuBackend { Direct3D12, Vulkan };

// Name printed in the adapter line: "Dx12" or "Vulkan".
std::string_view backend_name(GpuBackend backend);

// In order of preference for a high-performance request.
enum class AdapterType { DiscreteGpu, IntegratedGpu, Other, VirtualGpu, Cpu };

struct AdapterLimits {
  uint64_t max_storage_buffer_binding_size = 0;
  uint64_t max_buffer_size = 0;
  uint64_t max_uniform_buffer_binding_size = 0;
  uint32_t max_compute_workgroups_per_dimension = 0;  // smallest of x, y, z
  uint32_t max_compute_workgroup_size_x = 0;
  uint32_t max_compute_invocations_per_workgroup = 0;
  uint32_t max_storage_buffers_per_shader_stage = 0;
  uint32_t max_bind_groups = 0;
};

struct AdapterInfo {
  std::string name;
  GpuBackend backend = GpuBackend::Vulkan;
  AdapterType type = AdapterType::Other;
  AdapterLimits limits;
  bool has_compute_queue = false;
  size_t enumeration_index = 0;  // position in the backend's own list
};

// Indices of the usable adapters (those with a compute queue), best first:
// discrete, integrated, then other and virtual adapters; adapters of the
// same type keep the backend's enumeration order.
//
// A CPU-type device is the fallback adapter: a software rasteriser that runs
// every kernel slower than the engine's own CPU twins. It is never chosen
// unless forced, and when forced it is the only kind chosen, so tests and
// benchmarks can compare every kernel with its twin on a machine without a
// graphics driver.
std::vector<size_t> adapter_preference_order(const std::vector<AdapterInfo>& adapters,
                                             bool force_fallback_adapter = false);

// The environment variable that forces the fallback adapter when set to "1".
inline constexpr const char* kForceFallbackAdapterEnv = "ZV_GPU_FORCE_FALLBACK_ADAPTER";
bool fallback_adapter_forced_by_environment();

// What the device is created with: the WebGPU default limits, except that the
// storage-buffer binding size is the adapter's own and the buffer size is the
// adapter's capped at 2^31 - 1.
struct RequiredLimits {
  uint64_t max_storage_buffer_binding_size = 0;
  uint64_t max_buffer_size = 0;
  uint64_t max_uniform_buffer_binding_size = 65536;
  uint32_t max_compute_workgroups_per_dimension = 65535;
  uint32_t max_compute_workgroup_size_x = 256;
  uint32_t max_compute_invocations_per_workgroup = 256;
  uint32_t max_storage_buffers_per_shader_stage = 8;
  uint32_t max_bind_groups = 4;
};

inline constexpr uint64_t kMaxRequiredBufferSize = 2147483647ull;  // 2^31 - 1, not 2^31

// Fails naming the first default limit the adapter does not reach.
Result<RequiredLimits> required_limits_for(const AdapterLimits& adapter);

}  // namespace zv::gpu
