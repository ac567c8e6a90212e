// Pick thumbnails (operation 108) from a 24-megapixel JPEG at edges 1280 and
// 4000, bare and with a tiled text watermark, next to ImageMagick's
// `-filter Lanczos -resize EDGExEDGE -quality 82` of the same file timed in
// the same run, with 1 and 8 jobs at once on the same 8 processors. Goals:
// at edge 1280 without a watermark at most 1.0 times ImageMagick's time,
// and the watermark adding at most 25 %.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/process_cpus.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/run_program.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/pick_watermark/pick_thumbnail.hpp"

namespace {

constexpr int kCores = 8;

const std::string& bench_dir() {
  static const std::string dir = [] {
    const std::string d = std::string(ZV_TEST_TMP_DIR) + "/pick_thumbnail";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// 6000 x 4000 of smooth gradients with fine noise, so the JPEG has the
// entropy of a photo rather than of a flat test card.
const std::string& photo_24mp() {
  static const std::string path = [] {
    zv::Rgb8Image img{6000, 4000, std::vector<uint8_t>(size_t(6000) * 4000 * 3)};
    std::mt19937 rng(7);
    for (uint32_t y = 0; y < img.height; ++y)
      for (uint32_t x = 0; x < img.width; ++x) {
        uint8_t* p = &img.data[(size_t(y) * img.width + x) * 3];
        const int noise = int(rng() % 17) - 8;
        p[0] = uint8_t(std::clamp(int(x * 200 / 6000) + 30 + noise, 0, 255));
        p[1] = uint8_t(std::clamp(int(y * 180 / 4000) + 40 + noise, 0, 255));
        p[2] = uint8_t(std::clamp(int(128 + 90 * std::sin(x / 150.0) * std::cos(y / 110.0)) + noise, 0, 255));
      }
    const std::string p = bench_dir() + "/photo_24mp.jpg";
    auto jpeg = zv::image_utils::encode_jpeg(img, 92.0f, 2);
    if (!jpeg) std::abort();
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(jpeg->data(), 1, jpeg->size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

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
  if (!std::filesystem::exists(tool)) {
    state.SkipWithError("anchor skipped: ImageMagick is not installed");
    return;
  }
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

BENCHMARK(BM_Magick)->ArgsProduct({{1280, 4000}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_Op108)->ArgsProduct({{1280, 4000}, {0, 1}, {1, 8}})->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::bench::RatioReporter reporter("median");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nOperation 108 over ImageMagick at the same edge (goal at 1280 without watermark: at most 1.0):\n");
  for (const char* edge : {"1280", "4000"})
    for (const char* jobs : {"1", "8"}) {
      const std::string e(edge), j(jobs);
      for (const char* wm : {"0", "1"}) {
        const std::string what = "edge " + e + ", " + j + " at once, " + (wm[0] == '1' ? "tiled text" : "bare") +
                                 " over magick";
        zv::bench::print_ratio(what.c_str(), reporter.realRatio("BM_Op108/" + e + "/" + wm + "/" + j,
                                                                "BM_Magick/" + e + "/" + j));
      }
    }
  std::printf("\nTiled text watermark over the bare thumbnail (goal: at most 1.25):\n");
  for (const char* edge : {"1280", "4000"})
    for (const char* jobs : {"1", "8"}) {
      const std::string e(edge), j(jobs);
      const std::string what = "edge " + e + ", " + j + " at once";
      zv::bench::print_ratio(what.c_str(), reporter.realRatio("BM_Op108/" + e + "/1/" + j,
                                                              "BM_Op108/" + e + "/0/" + j));
    }
  benchmark::Shutdown();
  return 0;
}
