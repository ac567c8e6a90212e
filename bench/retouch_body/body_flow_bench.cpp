// The body flow of a 4000 × 3000 photo on the CPU and through the fused GPU
// chain on the machine's Vulkan device (model flow only, and with the
// slimming flow of all four parts), the length warps of that photo, and the
// body-flow model's two inputs for a person filling most of it; each with
// the process's peak resident memory afterwards, in MiB. The GPU chain's
// time over the CPU's is printed at the end (on a software device only a
// figure); nothing here has an outside anchor.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "portrait_retouching/body/ai_body_flow.hpp"
#include "portrait_retouching/body/body_flow_pipeline.hpp"
#include "portrait_retouching/body/fbbr.hpp"
#include "portrait_retouching/body/length_warps.hpp"
#include "portrait_retouching/body/neck_length_warp.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "../support/reported_run.hpp"
#include "../support/software_gpu.hpp"
#include "../support/smoke.hpp"

namespace {

using namespace zv;

// A 12-megapixel photo; a quarter of its side in the smoke run, where the
// software GPU device would take half a minute over the full one.
const float kScale = zv::bench::smoke_or(1.0f, 0.25f);
const uint32_t kW = uint32_t(4000 * kScale), kH = uint32_t(3000 * kScale);

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

fbbr::BodyPose person() {
  const float pts[17][2] = {{2000, 500},  {1960, 460},  {2040, 460},  {1920, 480},  {2080, 480},  {2300, 800},
                            {1700, 800},  {2400, 1200}, {1600, 1200}, {2450, 1600}, {1550, 1600}, {2200, 1600},
                            {1800, 1600}, {2200, 2200}, {1800, 2200}, {2200, 2800}, {1800, 2800}};
  fbbr::BodyPose p;
  for (const auto& xy : pts) p.points.emplace_back(xy[0] * kScale, xy[1] * kScale), p.scores.push_back(0.9f);
  return p;
}

fbbr::FbbrFlowResult model_result() {
  fbbr::FbbrFlowResult m;
  m.crop = *fbbr::crop_person(person(), kW, kH);
  m.img_w = kW, m.img_h = kH;
  m.flow.resize(fbbr::kFlowValues);
  for (std::size_t i = 0; i < m.flow.size(); ++i) m.flow[i] = 0.02f * std::sin(float(i) * 0.001f);
  return m;
}

void BM_AiBodyFlowCpu(benchmark::State& state) {
  const auto m = model_result();
  const auto pose = person();
  const bool extra = state.range(0) != 0;
  for (auto _ : state) {
    auto flow = fbbr::ai_body_flow_cpu(m, 0.8f, pose, {0.5f, 0.5f, 0.5f, 0.5f}, nullptr, extra);
    benchmark::DoNotOptimize(flow.data());
  }
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_AiBodyFlowCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

void BM_BodyFlowPipelineGpu(benchmark::State& state) {
  static const bool gpu = zv::bench::init_benchmark_gpu_context();
  if (!gpu) {
    state.SkipWithError("skipped: no GPU device");
    return;
  }
  const auto m = model_result();
  const auto pose = person();
  const bool extra = state.range(0) != 0;
  for (auto _ : state) {
    auto flow = fbbr::body_flow_chain(m, pose, 0.8f, {0.5f, 0.5f, 0.5f, 0.5f}, nullptr, extra);
    if (!flow) {
      state.SkipWithError(flow.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(flow->data());
  }
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_BodyFlowPipelineGpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

void BM_LengthWarps(benchmark::State& state) {
  WorkingRgb photo{std::vector<float>(std::size_t(kW) * kH * 3, 0.5f), kW, kH};
  const auto pose = person();
  for (auto _ : state) {
    auto neck = neck_length_warp::neck_length_flow(kW, kH, pose, 0.5f, std::nullopt);
    WorkingRgb out = neck ? neck_length_warp::warp_rows_by_flow(photo, *neck) : photo;
    out = body_length::stretch_torso_band(out, &pose, 0.5f);
    out = body_length::lengthen_below_waist(out, &pose, 0.5f);
    out = body_length::lengthen_below_hips(out, &pose, 0.5f);
    benchmark::DoNotOptimize(out.data.data());
  }
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_LengthWarps)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

void BM_BodyFlowModelInputs(benchmark::State& state) {
  const Rgb8Image photo{kW, kH, std::vector<uint8_t>(std::size_t(kW) * kH * 3, 128)};
  const auto pose = person();
  const auto crop = *fbbr::crop_person(pose, kW, kH);
  for (auto _ : state) {
    auto map = fbbr::build_skeleton_map(pose, crop);
    auto image = fbbr::build_image_input(photo, crop);
    benchmark::DoNotOptimize(map.data.data());
    benchmark::DoNotOptimize(image.data.data());
  }
  state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_BodyFlowModelInputs)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_no_goal("none is set for the body flow; on a software device the GPU chain's ratio is only a figure");
    zv::bench::print_ratio("body flow, GPU chain / CPU, model flow only",
                           reporter.realRatio("BM_BodyFlowPipelineGpu/0", "BM_AiBodyFlowCpu/0"));
    zv::bench::print_ratio("body flow, GPU chain / CPU, with the slimming flow",
                           reporter.realRatio("BM_BodyFlowPipelineGpu/1", "BM_AiBodyFlowCpu/1"));
  });
}
