// The colour pipe on the GPU against its CPU twin, on the same 2000 × 1333
// and 6000 × 4000 frames in one run, for the steps the pipe runs on the GPU
// (shadows/highlights with its luminance smoothed on the CPU, clarity, the
// detail and lens steps); and the peak device memory of the luminance
// noise-reduction step. A frame above the device's storage-buffer binding
// limit is graded in bands of rows (the 24-megapixel frame on the software
// device). Each GPU row times its CPU twin on the same frame in the same
// run and prints gpu/cpu; on a software device that ratio is only a figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "grading_frames.hpp"
#include "../support/elapsed_ms.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/grade_colors_entries.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "../support/software_gpu.hpp"

namespace {

using zv::bench::elapsed_ms;

using zv::WorkingRgb;
using zv::color_grading::ColorGradeParams;

using zv::bench::frame;
using zv::bench::kSizes;

struct Steps {
  const char* name;
  std::function<void(ColorGradeParams&)> set;
};

void set_hsl_editor_wheels(ColorGradeParams& p) {
  p.hsl[0] = 0.4f, p.hsl[4] = -0.3f, p.hsl[17] = 0.5f;
  p.ce_hue_center = 30, p.ce_sat_shift = -0.3f;
  p.cg_shadow_hue = 220, p.cg_shadow_sat = 0.4f, p.cg_highlight_hue = 40, p.cg_highlight_sat = 0.3f;
}

const std::vector<Steps>& step_sets() {
  static const std::vector<Steps> list = {
      {"luminance_nr", [](ColorGradeParams& p) { p.noise_reduction = 0.3f; }},
      {"chroma_nr", [](ColorGradeParams& p) { p.color_noise_reduction = 0.4f; }},
      {"sharpen", [](ColorGradeParams& p) { p.sharpen_amount = 0.5f; }},
      {"lens", [](ColorGradeParams& p) {
         p.lens_distortion = -0.3f, p.lens_vignette = -0.4f, p.lens_defringe_purple = 0.5f;
       }},
      {"hsl_editor_wheels", [](ColorGradeParams& p) { set_hsl_editor_wheels(p); }},
      {"grain", [](ColorGradeParams& p) { p.grain_amount = 0.4f; }},
      {"shadows_highlights", [](ColorGradeParams& p) { p.shadows = 0.5f, p.highlights = -0.4f; }},
      {"clarity", [](ColorGradeParams& p) { p.clarity = 0.4f; }},
      {"all_gpu_steps", [](ColorGradeParams& p) {
         p.exposure = 0.3f, p.contrast = 0.2f, p.shadows = 0.5f, p.highlights = -0.4f, p.clarity = 0.4f;
         p.noise_reduction = 0.3f, p.color_noise_reduction = 0.4f, p.sharpen_amount = 0.5f;
         p.lens_distortion = -0.3f, p.lens_vignette = -0.4f, p.lens_defringe_purple = 0.5f;
         set_hsl_editor_wheels(p);
         p.grain_amount = 0.4f;
       }},
  };
  return list;
}

bool gpu_ready() {
  static const bool ready = zv::bench::init_benchmark_gpu_context();
  return ready;
}

void set_megapixels(benchmark::State& state, int size) {
  state.counters["megapixels"] = double(kSizes[size].w) * kSizes[size].h / 1e6;
}

constexpr zv::gpu::ops::GpuBands kBandsOverLimit{true, 0};

// 1 when the frame is above the device's binding limit and runs in bands.
double in_bands(int size) {
  auto guard = zv::gpu::lock_gpu_context();
  if (!guard) return 0;
  const double bytes = 12.0 * kSizes[size].w * kSizes[size].h;
  return bytes > double(guard->context().max_storage_buffer_binding_size) ? 1 : 0;
}

// The GPU pipe and its CPU twin in turn on the same frame; ratio = GPU / CPU.
void BM_GpuVsCpu(benchmark::State& state) {
  if (!gpu_ready()) {
    state.SkipWithError("skipped: no GPU context");
    return;
  }
  const int size = int(state.range(0));
  ColorGradeParams p;
  step_sets()[state.range(1)].set(p);
  double gpu_ms = 0, cpu_ms = 0;
  for (auto _ : state) {
    std::optional<zv::Result<WorkingRgb>> r;
    gpu_ms += elapsed_ms([&] { r.emplace(zv::gpu::ops::grade_colors_gpu(frame(size), p, kBandsOverLimit)); });
    if (!*r) {
      state.SkipWithError(r->message().c_str());
      return;
    }
    r.reset();
    cpu_ms += elapsed_ms([&] { benchmark::DoNotOptimize(zv::color_grading::grade_colors_cpu(frame(size), p)); });
  }
  const double n = double(state.iterations());
  state.counters["gpu_ms"] = gpu_ms / n;
  state.counters["cpu_ms"] = cpu_ms / n;
  state.counters["gpu/cpu"] = gpu_ms / cpu_ms;
  state.counters["bands"] = in_bands(size);
  state.SetLabel(step_sets()[state.range(1)].name);
  set_megapixels(state, size);
}

// The entry the export calls: the GPU pipe, or the CPU twin when the frame
// is above the device's storage limit (the 24-megapixel frame on the
// software device) or a step fails.
void BM_ExportEntry(benchmark::State& state) {
  gpu_ready();
  const int size = int(state.range(0));
  ColorGradeParams p;
  step_sets().back().set(p);
  double entry_ms = 0, cpu_ms = 0;
  for (auto _ : state) {
    entry_ms += elapsed_ms([&] { benchmark::DoNotOptimize(zv::color_grading::grade_colors_for_export(frame(size), p)); });
    cpu_ms += elapsed_ms([&] { benchmark::DoNotOptimize(zv::color_grading::grade_colors_cpu(frame(size), p)); });
  }
  const double n = double(state.iterations());
  state.counters["entry_ms"] = entry_ms / n;
  state.counters["cpu_ms"] = cpu_ms / n;
  state.counters["entry/cpu"] = entry_ms / cpu_ms;
  state.SetLabel(step_sets().back().name);
  set_megapixels(state, size);
}

// The high-water mark of device memory since the last call (restarting it).
uint64_t take_peak_memory() {
  auto guard = zv::gpu::lock_gpu_context();
  return guard ? guard->context().device.take_peak_memory_bytes() : 0;
}

// Peak device memory while the pipe runs luminance noise reduction alone,
// beside what two frames, the staging buffer and eighteen planes of the
// whole frame take (a banded frame holds those of one band at a time).
void BM_GpuNoiseReductionPeakMemory(benchmark::State& state) {
  if (!gpu_ready()) {
    state.SkipWithError("skipped: no GPU context");
    return;
  }
  const int size = int(state.range(0));
  ColorGradeParams p;
  p.noise_reduction = 0.3f;
  uint64_t peak = 0;
  for (auto _ : state) {
    take_peak_memory();
    auto r = zv::gpu::ops::grade_colors_gpu(frame(size), p, kBandsOverLimit);
    peak = std::max(peak, take_peak_memory());
    if (!r) {
      state.SkipWithError(r.message().c_str());
      return;
    }
  }
  const double n = double(kSizes[size].w) * kSizes[size].h;
  state.counters["peak_MiB"] = double(peak) / (1 << 20);
  state.counters["frames_staging_planes_MiB"] = (3 * 12 * n + 18 * 4 * n) / (1 << 20);
  state.counters["bands"] = in_bands(size);
  set_megapixels(state, size);
}

void sizes_and_sets(benchmark::internal::Benchmark* b) {
  for (int size = 0; size < 2; ++size)
    for (int set = 0; set < int(step_sets().size()); ++set) b->Args({size, set});
}

}  // namespace

BENCHMARK(BM_GpuVsCpu)->Apply(sizes_and_sets)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GpuNoiseReductionPeakMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv,
                                                {{"gpu/cpu", "GPU / CPU"}, {"entry/cpu", "export entry / CPU"}},
                                                "none is set for the GPU pipe against its CPU twin; on a software "
                                                "device the ratio is only a figure");
}
