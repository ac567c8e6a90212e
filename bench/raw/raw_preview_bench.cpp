// Camera RAW previews and development of the engine against bare LibRaw
// running the same development on the same real 8-megapixel Canon file;
// prints each figure, the ratios, and what the development options cost.
#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/image/operations/raw_ops.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/smoke.hpp"

namespace {

// Debian's rawtran-doc.
const std::string& sample() { return zv::bench::camera_raw().path; }

struct Options {
  bool linear = true;  // ProPhoto 16-bit (previews) or sRGB 8-bit (development)
  int quality = 12;    // demosaic: 0 bilinear, 3 AHD, 12 AAHD
  int highlight = 2;   // 0 clip, 2 blend
};

// The options the engine's development sets, written out here so that the
// reference stays LibRaw alone.
void apply(libraw_data_t* h, const Options& o) {
  auto& p = h->params;
  p.gamm[0] = 0.45;
  p.gamm[1] = 4.5;
  for (int i = 2; i < 6; ++i) p.gamm[i] = 0.0;
  p.no_auto_bright = 0;
  p.output_color = o.linear ? 4 : 1;
  p.bright = 1.0f;
  p.highlight = o.highlight;
  p.user_qual = o.quality;
  p.use_camera_wb = 1;
  p.use_camera_matrix = 3;
}

// Open, unpack, develop and copy out, as the engine does before its own
// conversion, scaling and encoding. max_side 0 develops at full size.
void bare_libraw(benchmark::State& state, const Options& o, uint32_t max_side) {
  for (auto _ : state) {
    libraw_data_t* h = libraw_init(0);
    libraw_open_file(h, sample().c_str());
    apply(h, o);
    const uint32_t w = h->sizes.width, hh = h->sizes.height;
    libraw_unpack(h);
    apply(h, o);
    h->params.output_bps = o.linear ? 16 : 8;
    if (max_side) {
      // Half size when the fitted preview is at most half the sensor, as the engine decides.
      const double s = std::min({double(max_side) / w, double(max_side) / hh, 1.0});
      h->params.half_size = (w + 1) / 2 >= uint32_t(std::lround(w * s)) && (hh + 1) / 2 >= uint32_t(std::lround(hh * s));
    }
    libraw_dcraw_process(h);
    int rc = 0;
    libraw_processed_image_t* img = libraw_dcraw_make_mem_image(h, &rc);
    benchmark::DoNotOptimize(img);
    libraw_dcraw_clear_mem(img);
    libraw_close(h);
  }
}

void BM_Engine_Op17_Preview(benchmark::State& state) {
  const uint32_t side = uint32_t(state.range(0));
  for (auto _ : state) {
    auto jpeg = zv::image_ops::decode_camera_raw_preview(sample(), side, 92, 0);
    if (!jpeg) state.SkipWithError(jpeg.message().c_str());
    benchmark::DoNotOptimize(jpeg);
  }
}

void BM_LibRaw_Preview(benchmark::State& state) { bare_libraw(state, {}, uint32_t(state.range(0))); }

void BM_Engine_Op58_Develop(benchmark::State& state) {
  const std::string out = (std::filesystem::temp_directory_path() / "zv_raw_preview_bench.jpg").string();
  for (auto _ : state) {
    auto size = zv::image_ops::develop_camera_raw(sample(), out, 90);
    if (!size) state.SkipWithError(size.message().c_str());
  }
  std::filesystem::remove(out);
}

void BM_LibRaw_Develop(benchmark::State& state) { bare_libraw(state, {.linear = false}, 0); }

// What the options cost: the 2048 preview with a cheaper demosaic or
// without highlight blending.
void BM_LibRaw_Preview2048_AHD(benchmark::State& state) { bare_libraw(state, {.quality = 3}, 2048); }
void BM_LibRaw_Preview2048_Bilinear(benchmark::State& state) { bare_libraw(state, {.quality = 0}, 2048); }
void BM_LibRaw_Preview2048_Clip(benchmark::State& state) { bare_libraw(state, {.highlight = 0}, 2048); }

// The machine is shared: each figure is the fastest of five single runs,
// the runs of all benchmarks interleaved at random (see main).
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define ZV_RAW_BENCH(b)                                                                                       \
  BENCHMARK(b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(zv::bench::rounds(5))->ComputeStatistics( \
      "min", fastest)
ZV_RAW_BENCH(BM_LibRaw_Preview)->Arg(2048)->Arg(1000);
ZV_RAW_BENCH(BM_Engine_Op17_Preview)->Arg(2048)->Arg(1000);
ZV_RAW_BENCH(BM_LibRaw_Develop);
ZV_RAW_BENCH(BM_Engine_Op58_Develop);
ZV_RAW_BENCH(BM_LibRaw_Preview2048_AHD);
ZV_RAW_BENCH(BM_LibRaw_Preview2048_Bilinear);
ZV_RAW_BENCH(BM_LibRaw_Preview2048_Clip);

}  // namespace

int main(int argc, char** argv) {
  if (sample().empty()) return 0;
  zv::bench::print_fixture("CR2", zv::bench::camera_raw());
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {interleave, aggregates});
  // The smoke run takes each way to a picture once, not every option.
  char smokeFilter[] = "--benchmark_filter=BM_(LibRaw_Preview|Engine_Op17_Preview)/1000|BM_Engine_Op58_Develop";
  if (zv::bench::smoke()) args.insert(args.begin() + 1, smokeFilter);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  zv::bench::RatioReporter reporter("min");  // the fastest of the repetitions
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // CPU time counts every thread of the process; on a busy machine it is
  // the steadier of the two figures.
  // With a goal (the engine within 1.2x of bare LibRaw), judged on real time.
  auto ratio = [&](const char* label, const std::string& a, const std::string& b, double goal = NAN) {
    const double real = reporter.realRatio(a, b), cpu = reporter.cpuRatio(a, b);
    if (!std::isnan(real)) std::printf("  %-28s %8.2f %8.2f\n", label, real, cpu);
    const std::string what = std::string(label) + ", real time";
    if (std::isnan(goal))
      zv::bench::print_ratio(what.c_str(), real);
    else
      zv::bench::print_goal(what.c_str(), real, goal);
  };
  std::printf("\nEngine / bare LibRaw with the same options:   real      CPU\n");
  ratio("op 17 preview 2048", "BM_Engine_Op17_Preview/2048", "BM_LibRaw_Preview/2048", 1.2);
  ratio("op 17 preview 1000", "BM_Engine_Op17_Preview/1000", "BM_LibRaw_Preview/1000", 1.2);
  ratio("op 58 development", "BM_Engine_Op58_Develop", "BM_LibRaw_Develop", 1.2);
  std::printf("Bare LibRaw 2048 preview, option / the engine's (AAHD, blend); what the options cost, information:\n");
  ratio("AHD demosaic", "BM_LibRaw_Preview2048_AHD", "BM_LibRaw_Preview/2048");
  ratio("bilinear demosaic", "BM_LibRaw_Preview2048_Bilinear", "BM_LibRaw_Preview/2048");
  ratio("highlights clipped", "BM_LibRaw_Preview2048_Clip", "BM_LibRaw_Preview/2048");
  return 0;
}
