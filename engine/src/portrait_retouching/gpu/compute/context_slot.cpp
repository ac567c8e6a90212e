/*
 * Keeps the process-wide GpuContext behind one mutex, with a flag that turns the GPU off after a
 * fault. Steps reach the context through lock_gpu_context, whose guard holds the mutex while they
 * work and decides on release whether to set the flag. Once set, later locks fail even if a new
 * context is installed.
 */
#include <exception>

#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu {
namespace {

struct Slot {
  std::mutex mu;
  bool faulted = false;  // never cleared outside tests
  std::shared_ptr<GpuContext> context;
};

Slot& slot() {
  // Lives for the process: a detached initialisation thread may outlast main.
  static Slot* s = new Slot;
  return *s;
}

}  // namespace

// Submitted work holds buffers and buffers hold the DeviceCore, a cycle that could outlive the
// context if it were not drained.
GpuContext::~GpuContext() {
  if (device.valid()) device.core()->drain();
}

void init_gpu_context_slot() { (void)slot(); }

Error gpu_context_lock_error() { return make_error("获取 GPU 上下文锁失败", "gpu_lock_faulted"); }

GpuContextGuard::GpuContextGuard(std::unique_lock<std::mutex> lock, GpuContext* context)
    : lock_(std::move(lock)), context_(context), exceptions_at_entry_(std::uncaught_exceptions()) {}

GpuContextGuard::~GpuContextGuard() {
  if (!lock_.owns_lock()) return;
  // Comparing counts lets a guard made during an unwinding tell a new exception from the one
  // already in flight. The mutex is still held here, as lock_ is released after this body.
  if (std::uncaught_exceptions() > exceptions_at_entry_ || context_->device.lost()) slot().faulted = true;
}

Result<GpuContextGuard> lock_gpu_context() {
  Slot& s = slot();
  std::unique_lock lock(s.mu);
  if (s.faulted) return gpu_context_lock_error();
  if (!s.context) return make_error("GPU 未初始化", "gpu_uninitialised");
  // The raw pointer stays valid because replacing the context needs the mutex the guard holds.
  return GpuContextGuard(std::move(lock), s.context.get());
}

bool gpu_available() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  return !s.faulted && s.context != nullptr;
}

bool export_chain_available() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  return !s.faulted && s.context != nullptr && s.context->teeth_eyes.has_value();
}

std::optional<std::string> gpu_adapter_description() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  if (!s.context || !s.context->device.valid()) return std::nullopt;
  const AdapterInfo& a = s.context->device.adapter();
  return a.name + " (" + std::string(backend_name(a.backend)) + ")";
}

namespace detail {

void install_context(std::shared_ptr<GpuContext> context) {
  Slot& s = slot();
  std::shared_ptr<GpuContext> previous;
  {
    std::lock_guard lock(s.mu);
    previous = std::exchange(s.context, std::move(context));
  }
  // Released outside the lock: draining waits for the device.
}

}  // namespace detail

namespace testing {

void reset_gpu_context_slot() {
  Slot& s = slot();
  // Declared before the lock, so it is destroyed after the mutex is released.
  std::shared_ptr<GpuContext> previous;
  std::lock_guard lock(s.mu);
  previous = std::exchange(s.context, nullptr);
  s.faulted = false;
}

void install_gpu_context(std::shared_ptr<GpuContext> context) { detail::install_context(std::move(context)); }

bool gpu_context_lock_faulted() {
  Slot& s = slot();
  std::lock_guard lock(s.mu);
  return s.faulted;
}

}  // namespace testing
}  // namespace zv::gpu
