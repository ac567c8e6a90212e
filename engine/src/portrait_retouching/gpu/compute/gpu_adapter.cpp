/*
 * Ranks adapters and works out the limits to request from one. adapter_preference_order filters
 * and sorts the list, then required_limits_for takes the chosen adapter's limits and either fills
 * a request or names the first shortfall.
 */
#include "portrait_retouching/gpu/compute/gpu_adapter.hpp"

#include <algorithm>
#include <cstdlib>

namespace zv::gpu {

std::string_view backend_name(GpuBackend backend) {
  return backend == GpuBackend::Direct3D12 ? "Dx12" : "Vulkan";
}

std::vector<size_t> adapter_preference_order(const std::vector<AdapterInfo>& adapters, bool force_fallback_adapter) {
  std::vector<size_t> order;
  for (size_t i = 0; i < adapters.size(); ++i) {
    const bool fallback = adapters[i].type == AdapterType::Cpu;
    // The equality works both ways: unforced it drops CPU adapters, forced it keeps nothing else.
    if (adapters[i].has_compute_queue && fallback == force_fallback_adapter) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const AdapterInfo& x = adapters[a];
    const AdapterInfo& y = adapters[b];
    // Relies on the declaration order of AdapterType, so reordering the enum changes which adapter
    // wins.
    if (x.type != y.type) return static_cast<int>(x.type) < static_cast<int>(y.type);
    return x.enumeration_index < y.enumeration_index;
  });
  return order;
}

bool fallback_adapter_forced_by_environment() {
  const char* value = std::getenv(kForceFallbackAdapterEnv);
  // Only exactly "1" counts; unset, empty or "true" leave it off.
  return value != nullptr && std::string_view(value) == "1";
}

Result<RequiredLimits> required_limits_for(const AdapterLimits& adapter) {
  RequiredLimits req;
  req.max_storage_buffer_binding_size = adapter.max_storage_buffer_binding_size;
  // An adapter reporting 4294967296 bytes yields 2147483647, and a smaller one keeps its own
  // value.
  req.max_buffer_size = std::min(adapter.max_buffer_size, kMaxRequiredBufferSize);
  struct Check {
    const char* name;
    uint64_t have;
    uint64_t need;
  };
  // The needs are the defaults already in req, so an adapter with a workgroup size of 128 fails
  // with "max_compute_workgroup_size_x=128 < 256". The two sizes set above come from the adapter
  // itself and are not listed.
  const Check checks[] = {
      {"max_uniform_buffer_binding_size", adapter.max_uniform_buffer_binding_size, req.max_uniform_buffer_binding_size},
      {"max_compute_workgroups_per_dimension", adapter.max_compute_workgroups_per_dimension,
       req.max_compute_workgroups_per_dimension},
      {"max_compute_workgroup_size_x", adapter.max_compute_workgroup_size_x, req.max_compute_workgroup_size_x},
      {"max_compute_invocations_per_workgroup", adapter.max_compute_invocations_per_workgroup,
       req.max_compute_invocations_per_workgroup},
      {"max_storage_buffers_per_shader_stage", adapter.max_storage_buffers_per_shader_stage,
       req.max_storage_buffers_per_shader_stage},
      {"max_bind_groups", adapter.max_bind_groups, req.max_bind_groups},
  };
  for (const Check& c : checks) {
    if (c.have < c.need)
      return make_error("设备限制不足: " + std::string(c.name) + "=" + std::to_string(c.have) + " < " +
                        std::to_string(c.need));
  }
  return req;
}

}  // namespace zv::gpu
