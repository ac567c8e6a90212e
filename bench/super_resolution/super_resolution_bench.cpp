// The enlargement and inpainting pipelines' own work on the generated
// stand-ins (nearest enlargement; a fill that gives the photo back), with
// the networks' run time taken out:
// - 4000 × 3000 enlarged four times into a PNG by operation 115, beside
//   `magick in.jpg -filter point -resize 400% out.png` in the same run
//   (ours less model runs / ImageMagick; goal at most 3), with the peak
//   resident memory above the start beside the strip budget (12 % of the
//   available memory) and the output picture;
// - a 6000 × 4000 inpaint at full size, less its model run;
// - the corner repair's worst case: a 6000 × 4000 photo whose whole filled
//   area differs from its mean, so every pixel near the edge searches all
//   18 rings and finds nothing.
#include <benchmark/benchmark.h>
#include "../support/magick_policy.hpp"
#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/image/image_test_fixtures.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/system/memory_status.hpp"
#include "inpaint/corner_repair.hpp"
#include "inpaint/lama.hpp"
#include "super_resolution/service.hpp"
#include "super_resolution/sr_tile_run.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double sr_bench_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

std::string sr_bench_dir() {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/super_resolution_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// A photo with detail everywhere, so neither encoder gets a flat picture.
std::string sr_bench_photo(uint32_t w, uint32_t h) {
  // The size is part of the name, so smoke and full photos never replace each other. An existing
  // file is reused as it is, so a change to the pattern below shows only after the old file is
  // deleted.
  const std::string path = sr_bench_dir() + "/in_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg";
  if (std::filesystem::exists(path)) return path;
  zv::Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(size_t(y) * w + x) * 3];
      // Red is a ramp that wraps at 256, green an XOR texture and blue a slow wave that stays
      // within 28 to 228. At x = 10, y = 5 they are 85, 15 and 164.
      p[0] = uint8_t((x * 7 + y * 3) & 255);
      p[1] = uint8_t((x ^ y) & 255);
      p[2] = uint8_t(128 + 100 * std::sin(double(x + y) / 40.0));
    }
  zv::testing_image::write_file(path, zv::testing_image::make_jpeg(img, 92));
  return path;
}

void BM_FourTimesIntoPngBesideMagick(benchmark::State& state) {
  using namespace zv;
  // Reset here and again at the end, so that this benchmark neither inherits a loaded model nor
  // leaves one to the next.
  inference_testing::reset_registry();
  if (!api::load_model("super_resolution", inference_testing::model_path("RealESRGAN_x4.onnx"),
                       "real_esrgan/RealESRGAN_x4.onnx")
           .ok()) {
    state.SkipWithError("stand-in model");
    return;
  }
  const uint32_t w = bench::smoke_or<uint32_t>(4000, 400), h = bench::smoke_or<uint32_t>(3000, 300);
  const std::string in = sr_bench_photo(w, h);
  const std::string ours = sr_bench_dir() + "/ours.png", theirs = sr_bench_dir() + "/magick.png";
  // Has to precede the first ImageMagick run: its policy sets resource limits, and the enlarged
  // picture is 16000 × 12000.
  bench::use_roomy_magick_policy(sr_bench_dir() + "/magick_policy");
  // Read before any run, so the budget reported below reflects the memory free at the start.
  const uint64_t available = system::available_physical_memory();
  double pipeline_ms = 0, model_ms = 0, magick_ms = 0;
  uint64_t runs = 0;
  for (auto _ : state) {
    bench::StepMemory memory;
    // The figures keep adding up across runs, so this iteration's share is the difference between
    // two readings.
    const ModelRunFigures before = super_resolution::sr_model_runs();
    const auto t0 = Clock::now();
    auto done = super_resolution::super_resolve_image(in, ours, 4, 98);
    const double total = sr_bench_ms(t0);
    // Reported before ImageMagick starts, so that the step covers our enlargement alone.
    memory.report(state);
    if (!done.ok()) {
      state.SkipWithError(done.message().c_str());
      return;
    }
    const ModelRunFigures after = super_resolution::sr_model_runs();
    runs += after.runs - before.runs;
    model_ms += double(after.nanoseconds - before.nanoseconds) / 1e6;
    pipeline_ms += total;
    const auto m0 = Clock::now();
    // ImageMagick 7 installs its tool as magick, version 6 as convert; both accept the arguments
    // used here.
    const std::string tool = std::filesystem::exists("/usr/bin/magick") ? "/usr/bin/magick" : "/usr/bin/convert";
    const auto run = bench::run_program({tool, in, "-filter", "point", "-resize", "400%", theirs},
                                        sr_bench_dir() + "/magick.log");
    magick_ms += sr_bench_ms(m0);
    // A failed ImageMagick run does not stop the benchmark, so the ratio means nothing when this
    // counter is present.
    if (run.exitCode != 0) state.counters["magick_failed"] = 1;
  }
  const double n = double(state.iterations());
  state.counters["total_ms"] = pipeline_ms / n;
  state.counters["model_ms"] = model_ms / n;
  state.counters["model_runs"] = double(runs) / n;
  state.counters["ours_less_model_ms"] = (pipeline_ms - model_ms) / n;
  state.counters["magick_ms"] = magick_ms / n;
  // Both sides are sums over the same iterations, so no division by n is needed. With 9000 ms in
  // all, 3000 ms of it in the model, and 3000 ms for ImageMagick, the ratio is 2.
  state.counters["ratio"] = (pipeline_ms - model_ms) / magick_ms;
  // An available figure of 0 falls back to a budget of 200,000,000 bytes. With 16 GiB available,
  // 12 % is about 1966 MiB.
  state.counters["strip_budget_MiB"] = double(available ? available * 12 / 100 : 200'000'000) / 1048576.0;
  // Four times each side makes 16 times the pixels, at 3 bytes each: 4000 × 3000 gives 576,000,000
  // bytes, about 549 MiB. The leading 16ull keeps the whole product in 64 bits.
  state.counters["output_MiB"] = double(16ull * w * h * 3) / 1048576.0;
  inference_testing::reset_registry();
}
BENCHMARK(BM_FourTimesIntoPngBesideMagick)->Iterations(zv::bench::rounds(2))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InpaintFullSizeLessModel(benchmark::State& state) {
  using namespace zv;
  inference_testing::reset_registry();
  if (!api::load_model("lama_inpaint", inference_testing::model_path("lama_fourier_fp32.onnx"), "").ok()) {
    state.SkipWithError("stand-in model");
    return;
  }
  const uint32_t w = bench::smoke_or<uint32_t>(6000, 600), h = bench::smoke_or<uint32_t>(4000, 400);
  const std::string in = sr_bench_photo(w, h);
  inpaint::InpaintStroke stroke;
  // A zigzag of 21 points, stored as x, y pairs, crosses the photo from 10 % to 90 % of its width
  // and swings between 30 % and 70 % of its height. On 6000 × 4000, point 5 is at about (1800,
  // 2800).
  for (uint32_t i = 0; i <= 20; ++i) {
    stroke.points.push_back(float(w) * (0.1f + 0.8f * float(i) / 20.f));
    stroke.points.push_back(float(h) * (0.3f + 0.4f * float(i % 2)));
  }
  // Scaled with the width, 100 pixels at 6000 and 10 at 600, so the smoke run masks a similar
  // share of its photo.
  stroke.brushRadius = float(w) / 60.f;
  double total = 0, model = 0;
  for (auto _ : state) {
    bench::StepMemory memory;
    const ModelRunFigures before = inpaint::lama_model_runs();
    const auto t0 = Clock::now();
    auto out = inpaint::inpaint_strokes(in, {stroke}, false);
    total += sr_bench_ms(t0);
    memory.report(state);
    if (!out.ok()) {
      state.SkipWithError(out.message().c_str());
      return;
    }
    // Reached only after a successful inpaint, so a failed one adds no model time.
    model += double(inpaint::lama_model_runs().nanoseconds - before.nanoseconds) / 1e6;
  }
  const double n = double(state.iterations());
  state.counters["total_ms"] = total / n;
  state.counters["model_ms"] = model / n;
  state.counters["less_model_ms"] = (total - model) / n;
  inference_testing::reset_registry();
}
BENCHMARK(BM_InpaintFullSizeLessModel)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornerRepairWorstCase(benchmark::State& state) {
  using namespace zv;
  const uint32_t w = bench::smoke_or<uint32_t>(6000, 600), h = bench::smoke_or<uint32_t>(4000, 400);
  Rgb8Image blended{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  // The left half is 20 and the right half 230 in all three channels. Their mean is 125, so every
  // pixel is 105 away from it.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) std::memset(&blended.data[(size_t(y) * w + x) * 3], x < w / 2 ? 20 : 230, 3);
  // 255 everywhere marks the whole photo as filled, leaving no original pixel for the search to
  // find.
  const std::vector<uint8_t> mask(size_t(w) * h, 255);
  double ms = 0;
  for (auto _ : state) {
    // The repair changes the image in place, so each iteration needs a fresh copy, or later ones
    // would start from an already repaired picture. The copy is made before the clock starts.
    Rgb8Image image = blended;
    const auto t0 = Clock::now();
    inpaint::smooth_corner_color_cast(image, mask);
    ms += sr_bench_ms(t0);
    // Keeps the compiler from dropping work whose result is otherwise unused.
    benchmark::DoNotOptimize(image.data.data());
  }
  state.counters["repair_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_CornerRepairWorstCase)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // Only the enlargement benchmark sets a counter named "ratio"; the other two have no goal to
    // be held against.
    zv::bench::print_counter_ratios(reporter, "ratio", "ours less model runs / ImageMagick", 3.0);
  });
}
