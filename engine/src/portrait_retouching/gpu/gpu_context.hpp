#pragma once

// The process-wide GPU compute context: one device and queue, the storage
// limit every step checks against, and one optional pipeline (or set of
// pipelines) per kernel of the kernel table (compute/kernel_table.hpp).
//
// How init_system builds it
// -------------------------
//   Call zv::gpu::init_gpu_context() once per process, after installing the
//   logger and logging the start banner plus the line that GPU compute is
//   being initialised and is skipped on a time-out. It starts a detached
//   thread running gpu_init_thread_main (Direct3D 12 first, which this
//   platform does not have, then Vulkan), waits at most kGpuInitDeadline
//   (3 s) for the result, installs the context in the slot and returns true;
//   on any failure, time-out or abnormal thread end it logs the
//   "[gpu] GPU 计算初始化失败: …" warning itself and returns false. It never
//   throws. init_system then logs its own "✓" or "✗" line from the result;
//   gpu_adapter_description() gives the device's name for the "✓" line.
//   A context finished after the deadline is released by its thread and GPU
//   compute stays off for the process.
//
// How a GPU step uses it
// ----------------------
//   Ask gpu_available() first and take the CPU twin when it is false. Inside
//   the step, enter the fault guard (compute/fault_guard.hpp), then
//   lock_gpu_context(), which fails with "获取 GPU 上下文锁失败" once a step
//   has faulted or lost the device, and with "GPU 未初始化" while the slot is
//   empty. Hold the guard until the last read-back is done.

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/gpu_adapter.hpp"
#include "portrait_retouching/gpu/compute/gpu_device.hpp"
#include "portrait_retouching/gpu/compute/kernel_pipeline.hpp"
#include "portrait_retouching/gpu/compute/kernel_sources.hpp"

namespace zv::gpu {

struct ColorGradePipelines {
  KernelPipeline color_grade_primary, color_grade_curves, color_grade_hsl, color_grade_grain, extract_sh_lum,
      sh_apply, sh_tone_delta, cg_blur_h, cg_blur_v;
};

struct ClarityPipelines {
  KernelPipeline extract_lum, box_blur_h, box_blur_v, clarity_apply;
};

struct DetailPipelines {
  KernelPipeline sharpen_apply, cnr_rgb_to_ycbcr, cnr_ycbcr_to_rgb, nr_extract_rgb, nr_multiply, nr_guided_ab,
      nr_guided_out, nr_blend, nr_pack_rgb;
};

// The frame's largest luminance edge first, then the defringe that reads it.
struct DefringePipelines {
  KernelPipeline edge_max, defringe;
};

struct TeethEyesPipelines {
  KernelPipeline teeth_whiten_pp, eye_white_pp, eye_iris_pp, eye_sharpen_pp;
};

// An absent field means that pipeline, or a member of that set, did not build;
// the steps needing it fail with "<name> 不可用" and their callers use the CPU.
struct GpuContext {
  GpuDevice device;  // label "zorvik_gpu", with its one queue
  std::optional<KernelPipeline> stage_b;
  std::optional<KernelPipeline> srgb01_pp;
  std::optional<KernelPipeline> flow_warp;
  std::optional<KernelPipeline> extra_flow;
  std::optional<ColorGradePipelines> color_grade;
  std::optional<ClarityPipelines> clarity;
  std::optional<DetailPipelines> detail;
  std::optional<KernelPipeline> distortion;
  std::optional<KernelPipeline> vignette;
  std::optional<DefringePipelines> defringe;
  std::optional<KernelPipeline> expand_mask;
  std::optional<KernelPipeline> push_point;
  std::optional<KernelPipeline> band_stretch;
  std::optional<KernelPipeline> fused_body;
  std::optional<KernelPipeline> flow_smooth;
  std::optional<KernelPipeline> flow_add;
  std::optional<KernelPipeline> expand_combine;
  std::optional<TeethEyesPipelines> teeth_eyes;
  // The adapter's storage-buffer binding limit in bytes, also required of the
  // device; every step checks its buffer sizes against it.
  uint32_t max_storage_buffer_binding_size = 0;

  GpuContext() = default;
  GpuContext(const GpuContext&) = delete;
  GpuContext& operator=(const GpuContext&) = delete;
  ~GpuContext();
};

inline constexpr std::chrono::seconds kGpuInitDeadline{3};

using GpuInitResult = Result<std::shared_ptr<GpuContext>>;

struct GpuContextOptions {
  SpirvLookup spirv = embedded_kernel_spirv;
  // Empty: the user's cache folder (see pipeline_cache.hpp).
  std::string pipeline_cache_file;
  // Only the software device is taken (see adapter_preference_order).
  bool force_fallback_adapter = fallback_adapter_forced_by_environment();
};

// Creates a context on `backend`: adapter, limits, device, every pipeline of
// the kernel table. Errors: "未找到可用的 GPU 适配器", or the device request's
// text. Pipelines that fail leave their field absent and do not fail this.
GpuInitResult create_gpu_context(GpuBackend backend, const GpuContextOptions& options = {});

// Body of the GPU-initialisation thread: Direct3D 12, then Vulkan; sends one
// result. A context nobody waits for any more is released on this thread.
void gpu_init_thread_main(std::promise<GpuInitResult> sender);

// See the top of this file. True when a context was installed.
bool init_gpu_context();

// True when the lock is not faulted and the slot holds a context.
bool gpu_available();
// As gpu_available(), and the context's teeth_eyes set is present.
bool export_chain_available();
// "<adapter name> (<backend>)" of the installed context, if any.
std::optional<std::string> gpu_adapter_description();

// Creates the empty slot on first use; everything touching it runs this.
void init_gpu_context_slot();

// "获取 GPU 上下文锁失败".
Error gpu_context_lock_error();

// Holds the context lock. When it is released while an exception unwinds
// through it, or after its device was lost, the lock is marked faulted for
// the rest of the process.
class GpuContextGuard {
 public:
  GpuContextGuard(GpuContextGuard&& other) noexcept = default;
  GpuContextGuard& operator=(GpuContextGuard&&) = delete;
  ~GpuContextGuard();

  GpuContext& context() const { return *context_; }
  GpuContext* operator->() const { return context_; }

 private:
  friend Result<GpuContextGuard> lock_gpu_context();
  GpuContextGuard(std::unique_lock<std::mutex> lock, GpuContext* context);

  std::unique_lock<std::mutex> lock_;
  GpuContext* context_ = nullptr;
  int exceptions_at_entry_ = 0;
};

// Errors: "获取 GPU 上下文锁失败" (faulted), "GPU 未初始化" (empty slot).
Result<GpuContextGuard> lock_gpu_context();

}  // namespace zv::gpu
