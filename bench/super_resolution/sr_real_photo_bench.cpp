// The real enlargement networks (the set-up's RealESRGAN ×2 and ×4) on the
// camera-like 24-megapixel JPEG, written as a JPEG at quality 98 as the
// application asks: the peak resident memory of the whole run (goal at most
// 3 GB), its time and the output's size; then the same under a forced
// ZV_MEMORY_LIMIT_MB (the second argument, MiB), where a run that cannot
// fit must fail with "内存不足" and its figures instead of being ended by
// the kernel ("refused_in_chinese" 1), or finish under the limit
// ("completed" 1). Four times a 24-megapixel photo holds a 1.15 GB output
// picture, so it is refused under 1 GiB and runs in small tiles under 2.
// A full run takes an hour and more on a laptop; pick one case with
// --benchmark_filter. Skipped where the set-up made no networks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "super_resolution/service.hpp"

namespace {

std::string sr_real_path(int factor) {
  return std::string(ZV_REAL_MODELS_DIR) + "/RealESRGAN_x" + std::to_string(factor) + ".onnx";
}

// The camera-like JPEG; in the smoke run a small one, as the networks take
// minutes on any photo.
const zv::bench::PhotoFixture& sr_photo() {
  using namespace zv::bench;
  if (!smoke()) return camera_like_jpeg();
  static const PhotoFixture small = write_camera_jpeg(fixture_dir() + "/sr_real_smoke.jpg", camera_like_pixels(96, 64));
  return small;
}

// With a forced limit, the environment figure the engine reads; null: none.
void sr_real_run(benchmark::State& state, const char* forced_limit_mib) {
  using namespace zv;
  const int factor = int(state.range(0));
  if (!std::filesystem::exists(sr_real_path(factor))) {
    state.SkipWithError("skipped: no network made from real weights");
    return;
  }
  inference_testing::reset_registry();
  const std::string file = "RealESRGAN_x" + std::to_string(factor) + ".onnx";
  if (auto loaded = api::load_model("super_resolution", sr_real_path(factor), "real_esrgan/" + file); !loaded.ok()) {
    state.SkipWithError(loaded.message().c_str());
    return;
  }
  const bench::PhotoFixture& photo = sr_photo();
  bench::print_fixture("camera-like JPEG", photo);
  const std::string out = bench::fixture_dir() + "/sr_real_x" + std::to_string(factor) + ".jpg";
  if (forced_limit_mib) ::setenv("ZV_MEMORY_LIMIT_MB", forced_limit_mib, 1);
  double seconds = 0;
  bool completed = false, refused = false;
  for (auto _ : state) {
    bench::StepMemory memory;
    const auto t0 = std::chrono::steady_clock::now();
    auto done = super_resolution::super_resolve_image(photo.path, out, uint32_t(factor), 98);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    memory.report(state);
    completed = done.ok();
    refused = !done.ok() && done.message().find("内存不足") != std::string::npos;
    std::printf("x%d%s: %s\n", factor, forced_limit_mib ? " under the forced limit" : "",
                done.ok() ? "completed" : done.message().c_str());
  }
  if (forced_limit_mib) ::unsetenv("ZV_MEMORY_LIMIT_MB");
  if (completed) {
    if (auto size = image_utils::image_dimensions(out)) {
      state.counters["out_width"] = size->first;
      state.counters["out_height"] = size->second;
    }
  }
  state.counters["seconds"] = seconds / double(state.iterations());
  state.counters["completed"] = completed ? 1 : 0;
  state.counters["refused_in_chinese"] = refused ? 1 : 0;
  inference_testing::reset_registry();
}

void BM_RealNetworkOnCameraPhoto(benchmark::State& state) { sr_real_run(state, nullptr); }
// The smoke run refuses at once under 64 MiB.
void BM_RealNetworkUnderForcedLimit(benchmark::State& state) {
  const std::string limit = std::to_string(zv::bench::smoke_or<int64_t>(state.range(1), 64));
  sr_real_run(state, limit.c_str());
}

BENCHMARK(BM_RealNetworkOnCameraPhoto)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RealNetworkUnderForcedLimit)
    ->Args({4, 1024})
    ->Args({4, 2048})
    ->Args({2, 2048})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    for (const auto& [run, figures] : reporter.runs()) {
      const auto peak = figures.counters.find("peak_MiB");
      if (peak == figures.counters.end()) continue;
      const std::string what = run + ": peak resident GB";
      const double gigabytes = peak->second * 1048576.0 / 1e9;
      if (run.find("ForcedLimit") == std::string::npos) {
        zv::bench::print_goal(what.c_str(), gigabytes, 3.0);
      } else {
        zv::bench::print_ratio(what.c_str(), gigabytes);
      }
    }
  });
}
