// Pick thumbnails (operation 108) from a 24-megapixel JPEG at edges 1280 and
// 4000, bare and with a tiled text watermark, next to ImageMagick's
// `-filter Lanczos -resize EDGExEDGE -quality 82` of the same file timed in
// the same run, with 1 and 8 jobs at once on the same 8 processors. Goals:
// at edge 1280 without a watermark at most 1.0 times ImageMagick's time,
// and the watermark adding at most 25 %.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/textured_photo.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/process_cpus.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/pick_watermark/pick_thumbnail.hpp"

namespace {

constexpr int kCores = 8;
// The smoke run's fixture has a quarter of the side, and so do its edges
// (both still below the photo's); two jobs at once stand for eight.
const int kEdgeSmall = zv::bench::smoke_or(1280, 320), kEdgeLarge = zv::bench::smoke_or(4000, 1000);
const int kManyJobs = zv::bench::smoke_or(8, 2);

const std::string& bench_dir() {
  static const std::string dir = zv::bench::bench_folder("pick_thumbnail");
  return dir;
}

// A camera-like 24-megapixel JPEG (the shared fixture): decode cost follows
// the compressed size, so a smooth generated picture would flatter op 108.
const std::string& photo_24mp() { return zv::bench::camera_like_jpeg().path; }

const std::string kTiledText =
    R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 40, "wmText": "仅供选片 样片",)"
    R"( "wmTextColor": 4294967295, "wmThumbGridShortSideFrac": 0.32, "wmThumbTiledShortSideFrac": 0.21,)"
    R"( "wmThumbGridUnitCap": 560.0, "wmThumbTiledUnitCap": 360.0})";

template <typename Fn>
void jobs_at_once(benchmark::State& state, int jobs, Fn&& one) {
  for (auto _ : state) {
    std::vector<std::thread> calls;
    for (int i = 0; i < jobs; ++i) calls.emplace_back(one, i);
    for (auto& t : calls) t.join();
  }
  state.SetLabel(std::to_string(kCores) + " cores, " + std::to_string(jobs) + " at once");
}

// Args: edge, watermark (0/1), jobs.
void BM_Op108(benchmark::State& state) {
  zv::bench::hold_process_to(kCores);
  zv::set_parallel_threads(kCores);
  const auto edge = uint32_t(state.range(0));
  const std::optional<std::string> json = state.range(1) ? std::optional(kTiledText) : std::nullopt;
  // The font is found and parsed once per process, before any timing.
  if (!zv::pick_watermark::resize_pick_thumb_with_watermark_json(photo_24mp(), edge, 82, json)) {
    state.SkipWithError("operation 108 failed");
    return;
  }
  bool ok = true;
  jobs_at_once(state, int(state.range(2)), [&](int) {
    auto jpeg = zv::pick_watermark::resize_pick_thumb_with_watermark_json(photo_24mp(), edge, 82, json);
    if (!jpeg) ok = false;
    benchmark::DoNotOptimize(jpeg);
  });
  if (!ok) state.SkipWithError("operation 108 failed");
}

// Args: edge, jobs.
void BM_Magick(benchmark::State& state) {
  zv::bench::hold_process_to(kCores);
  const char* tool = std::filesystem::exists("/usr/bin/magick") ? "/usr/bin/magick" : "/usr/bin/convert";
  if (!zv::bench::have_anchor(state, tool, "imagemagick")) return;
  const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(0));
  bool ok = true;
  jobs_at_once(state, int(state.range(1)), [&](int i) {
    const std::string out = bench_dir() + "/magick_" + std::to_string(i) + ".jpg";
    const auto run = zv::bench::run_program(
        {tool, photo_24mp(), "-filter", "Lanczos", "-resize", size, "-quality", "82", out}, out + ".log");
    if (!run.started || run.exitCode != 0) ok = false;
  });
  if (!ok) state.SkipWithError("anchor failed");
}

BENCHMARK(BM_Magick)->ArgsProduct({{kEdgeSmall, kEdgeLarge}, {1, kManyJobs}})->Unit(benchmark::kMillisecond)
    ->Iterations(zv::bench::rounds(3))->Repetitions(zv::bench::rounds(3))->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_Op108)->ArgsProduct({{kEdgeSmall, kEdgeLarge}, {0, 1}, {1, kManyJobs}})->Unit(benchmark::kMillisecond)
    ->Iterations(zv::bench::rounds(3))->Repetitions(zv::bench::rounds(3))->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::bench::print_fixture("24 MP JPEG", zv::bench::camera_like_jpeg());
  // The smoke run has one repetition and so no medians.
  zv::bench::RatioReporter reporter(zv::bench::smoke() ? "" : "median");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nOperation 108 over ImageMagick at the same edge (goal at 1280 without watermark: at most 1.0):\n");
  const std::string edges[] = {std::to_string(kEdgeSmall), std::to_string(kEdgeLarge)};
  const std::string jobCounts[] = {"1", std::to_string(kManyJobs)};
  for (const std::string& e : edges)
    for (const std::string& j : jobCounts) {
      for (const char* wm : {"0", "1"}) {
        const std::string what = "edge " + e + ", " + j + " at once, " + (wm[0] == '1' ? "tiled text" : "bare") +
                                 " over magick";
        const double ratio = reporter.realRatio("BM_Op108/" + e + "/" + wm + "/" + j, "BM_Magick/" + e + "/" + j);
        if (e == std::to_string(kEdgeSmall) && wm[0] == '0')
          zv::bench::print_goal(what.c_str(), ratio, 1.0);
        else
          zv::bench::print_ratio(what.c_str(), ratio);
      }
    }
  std::printf("\nTiled text watermark over the bare thumbnail (goal: at most 1.25):\n");
  for (const std::string& e : edges)
    for (const std::string& j : jobCounts) {
      const std::string what = "edge " + e + ", " + j + " at once, tiled text over bare";
      zv::bench::print_goal(what.c_str(), reporter.realRatio("BM_Op108/" + e + "/1/" + j, "BM_Op108/" + e + "/0/" + j),
                            1.25);
    }
  benchmark::Shutdown();
  return 0;
}
