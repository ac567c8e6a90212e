/*
 * Holds three independent process-wide flags behind getters and setters. The user's GPU switch
 * sits under a poisonable mutex, while the other two are plain atomics that never block or throw.
 */
#include "common/system/system_flags.hpp"

#include <atomic>

#include "common/inference/poison_mutex.hpp"

namespace zv::system {
namespace {

struct GpuEnabled {
  PoisonMutex mu;
  bool value = false;
};

// Built on first use, so it is ready even for callers running during static initialisation.
GpuEnabled& gpu_enabled() {
  static GpuEnabled g;
  return g;
}

std::atomic<bool> g_session_active{false};
// Trivially destructible: read by job threads while the process exits.
std::atomic<bool> g_engine_stopping{false};

}  // namespace

bool onnx_gpu_enabled() {
  auto& g = gpu_enabled();
  auto lock = g.mu.lock_or_throw();
  return g.value;
}

void set_onnx_gpu_enabled(bool enabled) {
  auto& g = gpu_enabled();
  auto lock = g.mu.lock_or_throw();
  g.value = enabled;
}

// Relaxed is enough for a lone flag: reading it promises nothing about other memory.
bool onnx_gpu_session_active() { return g_session_active.load(std::memory_order_relaxed); }
void set_onnx_gpu_session_active(bool active) { g_session_active.store(active, std::memory_order_relaxed); }

bool engine_stopping() { return g_engine_stopping.load(); }
void set_engine_stopping(bool stopping) { g_engine_stopping.store(stopping); }

}  // namespace zv::system
