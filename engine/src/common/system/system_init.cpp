/*
 * Runs the engine's one-time start-up and forwards small system calls to the flag and working-set
 * modules. Start-up checks a guarded flag, installs the logger, tries the GPU through a
 * replaceable hook, and then sets the flag. GPU failure changes only what is logged, not the
 * result.
 */
#include "common/system/system_init.hpp"

#include <atomic>

#include "common/inference/poison_mutex.hpp"
#include "common/log/log.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/working_set.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::system {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::system";
constexpr std::string_view kRule = "========================================";

struct Initialized {
  PoisonMutex mu;
  bool value = false;
};
Initialized& initialized() {
  static Initialized s;
  return s;
}

// Has the hook's signature, so start-up can choose between the two with one expression.
bool default_gpu_init() { return gpu::init_gpu_context(); }
std::atomic<GpuInitHook> g_hook{nullptr};

}  // namespace

std::string init_system() {
  {
    // The inner scope frees the lock before the slow GPU step, so system_initialized can answer
    // false meanwhile instead of waiting.
    auto lock = initialized().mu.lock_or_throw();
    if (initialized().value) {
      log::info(kTarget, "系统已初始化，跳过重复初始化");
      return "System already initialized";
    }
  }
  // Comes before the first start-up messages so that they reach the configured logger.
  log::install_from_env();
  log::info(kTarget, kRule);
  log::info(kTarget, "系统初始化");
  log::info(kTarget, kRule);
  log::info(kTarget, "平台: Linux；ONNX 执行提供程序链: DirectML → CPU；GPU 计算独立初始化，失败时跳过");
  log::info(kTarget, "正在初始化 GPU 计算（最多等待 3 秒，超时则跳过）");

  // The hook waits for its own thread at most 3 s and logs the "[gpu]"
  // warning on failure or time-out.
  GpuInitHook hook = g_hook.load();
  const bool gpu_ready = (hook ? hook : default_gpu_init)();
  if (gpu_ready) {
    const auto adapter = gpu::gpu_adapter_description();
    log::info(kTarget, "✓ GPU 计算已初始化" + (adapter ? ": " + *adapter : std::string()));
  } else {
    log::info(kTarget, "✗ GPU 计算不可用，使用 CPU 回退");
  }
  {
    auto lock = initialized().mu.lock_or_throw();
    // Set whether or not the GPU came up, so a later init_system call does not try the GPU again.
    initialized().value = true;
  }
  log::info(kTarget, kRule);
  log::info(kTarget, "系统初始化完成");
  log::info(kTarget, kRule);
  return "System initialized";
}

bool system_initialized() {
  auto lock = initialized().mu.lock_or_throw();
  return initialized().value;
}

void configure_onnx_acceleration(bool enabled) {
  // The flag describes sessions built since the last configure, so an earlier GPU session must not
  // count, even when the switch stays on.
  set_onnx_gpu_session_active(false);
  set_onnx_gpu_enabled(enabled);
  log::info(kTarget, enabled ? "✓ ONNX GPU 加速已启用（DirectML → CPU）" : "ONNX 加速：用户关闭 GPU，使用 CPU");
}

bool onnx_gpu_acceleration_active() { return onnx_gpu_session_active(); }
std::string get_version() { return "v0.1.0"; }
std::string test_ffi() { return "FFI OK"; }
void trim_memory() { trim_working_set(); }

namespace testing {
void set_gpu_init_hook(GpuInitHook hook) { g_hook = hook; }
// Clears the flag alone; the installed logger and any GPU context stay as they are.
void reset_initialized() {
  auto lock = initialized().mu.lock_or_throw();
  initialized().value = false;
}
}  // namespace testing

}  // namespace zv::system
