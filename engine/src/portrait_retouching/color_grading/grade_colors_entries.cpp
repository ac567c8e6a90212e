/*
 * Grades a frame on the GPU when a context is available, and on the CPU pipeline when there is
 * none or the GPU step returns an error. The public entries share one helper and differ in the
 * purpose that picks the log records and in the memory the CPU run may use up. The frame's length
 * is checked first, so a mismatched frame returns its error before any record is written.
 */
#include "portrait_retouching/color_grading/grade_colors_entries.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "common/log/elapsed.hpp"

namespace zv::color_grading {

namespace {

using Clock = std::chrono::steady_clock;


enum class Purpose { Preview, Export };

// `take`, when given, is `image` itself, which the CPU pipeline may use up.
Result<WorkingRgb> grade(const WorkingRgb& image, const ColorGradeParams& params, Purpose purpose,
                         std::vector<float> spare, WorkingRgb* take = nullptr) {
  // Must run at most once per call, since it moves out of the taken frame or the spare buffer.
  // With `take` set, `image` names the same object, so nothing may read its pixels afterwards.
  const auto cpu_grade = [&] {
    return take ? grade_colors_cpu_taking(std::move(*take), params)
                : grade_colors_cpu(image, params, std::move(spare));
  };
  const Clock::time_point t0 = Clock::now();
  if (auto ok = check_frame("color_grading", image.data.size(), image.width, image.height); !ok) return ok.error();
  const bool has_pixels = image.width != 0 && image.height != 0;
  if (has_pixels && gpu::gpu_available()) {
    const std::string label = "GPU 调色";
    const Clock::time_point t1 = Clock::now();
    // The GPU step borrows the frame by const reference, so the pixels are still there for the CPU
    // run if it fails.
    auto gpu = gpu::ops::grade_colors_gpu(image, params);
    if (gpu) {
      ZV_LOG_INFO(kColorGradingTarget, "[调色] " + label + " [GPU] " + ms_since(t1) + " ms");
      ZV_LOG_INFO(kColorGradingTarget, "[调色] 管线总耗时 " + ms_since(t0) + " ms (GPU)");
      return gpu;
    }
    ZV_LOG_INFO(kColorGradingTarget, "[调色] " + label + " [GPU 失败: " + gpu.message() + "，回退 CPU]");
    if (purpose == Purpose::Export) ZV_LOG_WARN(kColorGradingTarget, "[调色] GPU 失败回退 CPU: " + gpu.message());
    auto cpu = cpu_grade();
    ZV_LOG_INFO(kColorGradingTarget, "[调色] 管线总耗时 " + ms_since(t0) +
                                         (purpose == Purpose::Export ? " ms (CPU 回退)" : " ms (CPU)"));
    return cpu;
  }
  auto cpu = cpu_grade();
  ZV_LOG_INFO(kColorGradingTarget, "[调色] 管线总耗时 " + ms_since(t0) + " ms (CPU)");
  return cpu;
}

}  // namespace

Result<WorkingRgb> grade_colors(const WorkingRgb& image, const ColorGradeParams& params) {
  return grade(image, params, Purpose::Preview, {});
}

Result<WorkingRgb> grade_colors_reusing(const WorkingRgb& image, const ColorGradeParams& params,
                                        std::vector<float> spare) {
  return grade(image, params, Purpose::Preview, std::move(spare));
}

Result<WorkingRgb> grade_colors_for_export(WorkingRgb image, const ColorGradeParams& params) {
  return grade(image, params, Purpose::Export, {}, &image);
}

}  // namespace zv::color_grading
