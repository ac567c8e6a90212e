/*
 * Brings up the GPU on a helper thread while the caller waits with a deadline. run_init starts the
 * thread, whose body tries create_gpu_context for Direct3D 12 and then Vulkan and sends the
 * outcome through a promise. The waiting side, not the thread, installs the context in the shared
 * slot, so one that arrives after the deadline is not published. A failure is logged and returned
 * as false.
 */
#include <pthread.h>

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"
#include "portrait_retouching/gpu/compute/kernel_table.hpp"
#include "portrait_retouching/gpu/compute/pipeline_cache.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu {

namespace detail {
void install_context(std::shared_ptr<GpuContext> context);
}

// Returns either a context that has been through pipeline building or the first error, and does
// not touch the slot. Exceptions from the steps below pass through to the caller.
GpuInitResult create_gpu_context(GpuBackend backend, const GpuContextOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  GpuInstance instance = GpuInstance::create(backend);
  const std::vector<size_t> order = adapter_preference_order(instance.adapters(), options.force_fallback_adapter);
  if (order.empty()) return make_error("未找到可用的 GPU 适配器", "gpu_no_adapter");
  const size_t chosen = order.front();
  AdapterInfo adapter = instance.adapters()[chosen];
  adapter.backend = backend;

  ZV_LOG_INFO(kContextTarget, "[gpu] 适配器: " + adapter.name + " (" + std::string(backend_name(backend)) + ")");
  ZV_LOG_INFO(kContextTarget, "[gpu] 限制: max_storage_buffer_binding_size=" +
                                  std::to_string(adapter.limits.max_storage_buffer_binding_size) +
                                  ", max_buffer_size=" + std::to_string(adapter.limits.max_buffer_size));
  ZV_LOG_INFO(kContextTarget, "[gpu] 正在 request_device…");
  auto limits = required_limits_for(adapter.limits);
  if (!limits) return limits.error();
  auto device = instance.request_device(chosen, "zorvik_gpu", *limits);
  if (!device) return device.error();
  // `adapter` above is a copy, so the device's own record needs the backend set separately.
  device->core()->adapter.backend = backend;
  ZV_LOG_INFO(kContextTarget, "[gpu] request_device 完成，编译 compute 管线…");

  auto context = std::make_shared<GpuContext>();
  context->device = std::move(*device);
  // Vulkan reports this limit in 32 bits, so it always fits.
  context->max_storage_buffer_binding_size = static_cast<uint32_t>(adapter.limits.max_storage_buffer_binding_size);
  const std::string cache_file =
      options.pipeline_cache_file.empty() ? default_pipeline_cache_file() : options.pipeline_cache_file;
  // The cache opens before the pipelines are built and is saved after, so the file can include
  // what this run added.
  open_pipeline_cache(*context->device.core(), cache_file);
  build_all_pipelines(*context, options.spirv);
  save_pipeline_cache(*context->device.core(), cache_file);
  ZV_LOG_INFO(kContextTarget, availability_line(*context));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ZV_LOG_DEBUG(kContextTarget, "[gpu] 上下文创建耗时 " + std::to_string(ms.count()) + " ms");
  return context;
}

// An error result leads on to Vulkan, but an exception from the first attempt leaves the function
// and skips it.
void gpu_init_thread_main(std::promise<GpuInitResult> sender) {
  GpuInitResult d3d = create_gpu_context(GpuBackend::Direct3D12);
  if (d3d) {
    ZV_LOG_INFO(kContextTarget, "[gpu] 选用 DirectX 12（避免部分环境 Vulkan 下崩溃）");
    sender.set_value(std::move(d3d));
    return;
  }
  ZV_LOG_WARN(kContextTarget, "[gpu] DirectX 12 不可用: " + d3d.message() + "，回退 Vulkan");
  // When the waiting side has gone, the promise's state dies with this
  // thread and takes an undelivered context with it.
  sender.set_value(create_gpu_context(GpuBackend::Vulkan));
}

namespace {

bool run_init(testing::InitThreadBody body, std::chrono::milliseconds deadline) {
  init_gpu_context_slot();
  std::promise<GpuInitResult> sender;
  std::future<GpuInitResult> receiver = sender.get_future();
  std::string error;
  // Fixed before the thread starts, so the time to start it counts against the deadline.
  const auto until = std::chrono::steady_clock::now() + deadline;
  try {
    // The lambda is mutable because it moves the promise out of its capture. If body is left
    // without a value set, destroying the promise wakes the waiter with a broken_promise error.
    std::thread thread([body = std::move(body), sender = std::move(sender)]() mutable {
      try {
        body(std::move(sender));
      } catch (...) {
        // A fault ends the thread; the promise is gone and the waiting side
        // sees a closed channel.
      }
    });
    pthread_setname_np(thread.native_handle(), "zv-gpu-init");
    // Detached so that a driver call that hangs cannot hold up the caller past the deadline; the
    // thread may go on running after run_init returns.
    thread.detach();
  } catch (const std::system_error& e) {
    error = std::string("无法启动 GPU 初始化线程: ") + e.what();
  }

  if (error.empty()) {
    if (receiver.wait_until(until) != std::future_status::ready) {
      // Truncates to whole seconds: a 2500 ms deadline is reported as 2.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
      error = "GPU 初始化超时（" + std::to_string(seconds) +
              " 秒），可能是虚拟机或显卡驱动不支持，将使用 CPU";
    } else {
      try {
        GpuInitResult result = receiver.get();
        if (result) {
          detail::install_context(std::move(*result));
          return true;
        }
        error = result.message();
      } catch (const std::future_error&) {
        error = "GPU 初始化线程异常退出";
      }
    }
  }
  ZV_LOG_WARN(kContextTarget, "[gpu] GPU 计算初始化失败: " + error);
  return false;
}

}  // namespace

bool init_gpu_context() {
#ifdef ZV_SANITIZED
  // Instrumented code starts the software device several times slower.
  constexpr int kSlowdown = 5;
#else
  constexpr int kSlowdown = 1;
#endif
  return run_init(gpu_init_thread_main,
                  std::chrono::duration_cast<std::chrono::milliseconds>(kGpuInitDeadline) * kSlowdown);
}

namespace testing {

// Lets a test replace the thread body and deadline while keeping the rest of the path, including
// installation into the slot.
bool init_gpu_context_with(InitThreadBody body, std::chrono::milliseconds deadline) {
  return run_init(std::move(body), deadline);
}

}  // namespace testing
}  // namespace zv::gpu
