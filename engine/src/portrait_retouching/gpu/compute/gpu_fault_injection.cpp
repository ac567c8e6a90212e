#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"

#include <array>
#include <atomic>

namespace zv::gpu::testing {
namespace {

constexpr size_t kPoints = 6;
std::array<std::atomic<int>, kPoints> g_armed{};

}  // namespace

void inject_fault(FaultPoint point) { g_armed[static_cast<size_t>(point)].fetch_add(1); }

void clear_injected_faults() {
  for (auto& a : g_armed) a.store(0);
}

bool take_injected_fault(FaultPoint point) {
  auto& a = g_armed[static_cast<size_t>(point)];
  int v = a.load();
  while (v > 0) {
    if (a.compare_exchange_weak(v, v - 1)) return true;
  }
  return false;
}

}  // namespace zv::gpu::testing
