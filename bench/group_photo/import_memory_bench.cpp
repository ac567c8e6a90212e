// Memory the engine holds after a long group-photo import: 200 photos of
// 12 MP with 4 stand-in faces each (red squares to the stand-in detector),
// imported 20 at a time as the application sends them, then the engine's
// working-set trim. Counters: resident memory after 100 and after 200
// photos and after the trim, the process's peak, and the import's seconds.
// Goal: resident memory after 200 photos ≤ 400 MiB.
// The allocator is set up as the engine's start sets it up (the library's
// load or engine_init_host_api); MALLOC_ARENA_MAX or LD_PRELOAD given to
// the run override it, for a side-by-side measurement.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/stand_in_models.hpp"
#include "../support/reported_run.hpp"
#include "../support/red_square_photos.hpp"
#include "../support/smoke.hpp"
#include "api/engine_exports.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/system/working_set.hpp"
#include "optimal_group_photo/import_batch.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"

namespace {

using namespace zv;
using namespace zv::optimal_group_photo;

// The smoke run: two batches of two smaller photos (the counters after
// "100" and "200" are then those after each batch).
const uint32_t kWidth = 4000, kHeight = zv::bench::smoke_or(3000u, 1600u);
const size_t kPhotos = zv::bench::smoke_or<size_t>(200, 4), kBatch = zv::bench::smoke_or<size_t>(20, 2);
constexpr size_t kFaces = 4;

std::vector<std::string> write_photos() {
  return zv::bench::red_square_photos("import_memory", "shot", kWidth, kHeight, kPhotos, kFaces, [](size_t k, size_t i) {
    return zv::bench::RedSquare{400 + uint32_t(i) * 900 + uint32_t(k % 50), 1200, 260};
  });
}

double status_mib(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
  return 0;
}

void BM_Import200PhotosHeldMemory(benchmark::State& state) {
  const std::vector<std::string> paths = write_photos();
  zv::bench::load_face_import_models();
  double after_100 = 0, after_200 = 0, seconds = 0;
  std::size_t imported = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t b = 0; b < kPhotos; b += kBatch) {
      std::vector<bridge::OgpImportPipelineImageInput> inputs;
      for (size_t k = b; k < b + kBatch; ++k) {
        bridge::OgpImportPipelineImageInput in;
        in.path = paths[k];
        in.sourceWidth = kWidth;
        in.sourceHeight = kHeight;
        inputs.push_back(in);
      }
      const Status s = run_import_batch(inputs, 0.9f, true, 0.4f, {});
      if (!s.ok()) state.SkipWithError(s.message().c_str());
      if (auto results = import_pipeline_result().take()) imported += results->imageResults.size();
      if (b + kBatch == kPhotos / 2) after_100 = status_mib("VmRSS:");
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    after_200 = status_mib("VmRSS:");
  }
  // One result for each photo.
  if (imported != kPhotos) {
    state.SkipWithError(("results for " + std::to_string(imported) + " of the photos").c_str());
    return;
  }
  system::trim_working_set();
  state.counters["rss_after_100_MiB"] = after_100;
  state.counters["rss_after_200_MiB"] = after_200;
  state.counters["rss_after_trim_MiB"] = status_mib("VmRSS:");
  state.counters["peak_MiB"] = status_mib("VmHWM:");
  state.counters["vm_size_MiB"] = status_mib("VmSize:");
  state.counters["import_s"] = seconds;
  state.counters["goal_rss_200_le_400MiB"] = after_200 <= 400 ? 1 : 0;
}
BENCHMARK(BM_Import200PhotosHeldMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // As the application starts the engine.
  engine_init_host_api(nullptr);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("resident memory after 200 photos / 400 MiB",
                          reporter.counter("BM_Import200PhotosHeldMemory", "rss_after_200_MiB") / 400.0, 1);
  });
}
