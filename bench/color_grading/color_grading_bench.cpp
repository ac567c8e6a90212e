// The CPU colour-grading pipeline in ms per megapixel: every stage on, each
// stage alone, thread scaling, and the box mean and guided filter beside
// OpenCV's box filter and a box-filter guided filter, as ratios.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "grading_frames.hpp"
#include "../support/elapsed_ms.hpp"
#include "../support/step_memory.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"

namespace {

using zv::bench::elapsed_ms;

using zv::WorkingRgb;
using zv::color_grading::ColorGradeParams;

using zv::bench::frame;
using zv::bench::kSizes;

struct Stage {
  const char* name;
  std::function<void(ColorGradeParams&)> set;
};

const std::vector<Stage>& stages() {
  static const std::vector<Stage> list = {
      {"calibration", [](ColorGradeParams& p) { p.calibration = {0.3f, 0.2f, -0.1f, 0.1f, 0.2f, -0.2f, 0.1f}; }},
      {"white_balance", [](ColorGradeParams& p) { p.global_temperature = 0.3f, p.global_tint = -0.2f; }},
      {"tone_first_pass", [](ColorGradeParams& p) { p.exposure = 0.4f, p.contrast = 0.3f, p.color_brightness = 0.2f, p.whites = 0.2f, p.blacks = -0.2f; }},
      {"dehaze", [](ColorGradeParams& p) { p.dehaze = 0.4f; }},
      {"shadows_highlights", [](ColorGradeParams& p) { p.shadows = 0.5f, p.highlights = -0.4f; }},
      {"curves", [](ColorGradeParams& p) { p.curves.curve_rgb_points = {{0, 0}, {0.5f, 0.55f}, {1, 1}}, p.curves.curve_darks = 0.2f; }},
      {"vibrance", [](ColorGradeParams& p) { p.vibrance = 0.3f, p.color_saturation = 0.1f; }},
      {"clarity", [](ColorGradeParams& p) { p.clarity = 0.3f; }},
      {"hsl", [](ColorGradeParams& p) { p.hsl[0] = 0.3f, p.hsl[10] = -0.4f; }},
      {"color_editor", [](ColorGradeParams& p) { p.ce_hue_center = 30.0f, p.ce_sat_shift = 0.3f; }},
      {"grading_wheels", [](ColorGradeParams& p) { p.cg_shadow_hue = 220.0f, p.cg_shadow_sat = 0.3f, p.cg_highlight_lum = 0.1f; }},
      {"luminance_nr", [](ColorGradeParams& p) { p.noise_reduction = 0.3f; }},
      {"chroma_nr", [](ColorGradeParams& p) { p.color_noise_reduction = 0.4f; }},
      {"sharpen", [](ColorGradeParams& p) { p.sharpen_amount = 0.5f; }},
      {"grain", [](ColorGradeParams& p) { p.grain_amount = 0.2f; }},
      {"lens", [](ColorGradeParams& p) { p.lens_distortion = -0.3f, p.lens_vignette = -0.4f, p.lens_defringe_purple = 0.5f; }},
  };
  return list;
}

ColorGradeParams every_stage_on() {
  ColorGradeParams p;
  for (const Stage& s : stages()) s.set(p);
  return p;
}

// User plus system time of every thread of the process, in ms: the work
// done, whatever else competes for the cores.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void run_grade(benchmark::State& state, const WorkingRgb& f, const ColorGradeParams& p) {
  zv::color_grading::grade_colors_cpu(WorkingRgb{std::vector<float>(3 * 64 * 64, 0.3f), 64, 64}, p);  // first-use set-up
  const double cpu0 = process_cpu_ms();
  for (auto _ : state) {
    auto out = zv::color_grading::grade_colors_cpu(f, p);
    benchmark::DoNotOptimize(out);
  }
  const double mp = double(f.width) * f.height / 1e6;
  const double n = double(state.iterations());
  state.counters["ms/MP"] = benchmark::Counter(mp / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
  state.counters["cpu_ms/MP"] = (process_cpu_ms() - cpu0) / n / mp;
}

// Args: size index, threads (0 = all cores).
void BM_PipelineAllStages(benchmark::State& state) {
  zv::set_parallel_threads(int(state.range(1)));
  run_grade(state, frame(int(state.range(0))), every_stage_on());
  zv::set_parallel_threads(0);
}

void BM_NeutralCopy(benchmark::State& state) { run_grade(state, frame(int(state.range(0))), ColorGradeParams{}); }

// Args: stage index, size index; all cores. step_MiB is the stage's own
// working memory above its input frame.
void BM_StageAlone(benchmark::State& state) {
  const Stage& s = stages()[std::size_t(state.range(0))];
  state.SetLabel(s.name);
  ColorGradeParams p;
  s.set(p);
  const WorkingRgb& input = frame(int(state.range(1)));
  const zv::bench::StepMemory memory;
  run_grade(state, input, p);
  memory.report(state);
}

std::vector<float> plane(int size) {
  const WorkingRgb& f = frame(size);
  return zv::color_grading::luminance_plane(f.data);
}

// Running-sum box mean and the summed-area box mean beside cv::boxFilter
// (normalised, reflected border) at radius r, all on the same number of
// threads (1, or 0 for all; the engine's pool is OpenCV's); ratio = ours /
// OpenCV.
void BM_BoxMeanVsOpenCv(benchmark::State& state) {
  const int size = int(state.range(0));
  const uint32_t r = uint32_t(state.range(1));
  const auto [w, h] = kSizes[size];
  const std::vector<float> p = plane(size);
  const cv::Mat src(int(h), int(w), CV_32F, const_cast<float*>(p.data()));
  zv::set_parallel_threads(int(state.range(2)));
  const auto running_mean = [&] { benchmark::DoNotOptimize(zv::color_grading::box_blur(p, w, h, r)); };
  const auto table_mean = [&] { benchmark::DoNotOptimize(zv::color_grading::box_mean(p, w, h, r)); };
  const auto opencv_mean = [&] {
    cv::Mat dst;
    cv::boxFilter(src, dst, -1, cv::Size(int(2 * r + 1), int(2 * r + 1)), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    benchmark::DoNotOptimize(dst.data);
  };
  // One untimed round first: the first frame-sized buffers of a process are
  // fresh pages and the pool may still be starting, a cost only whichever
  // side runs first would pay.
  running_mean(), table_mean(), opencv_mean();
  double running = 0, sat = 0, opencv = 0;
  for (auto _ : state) {
    running += elapsed_ms(running_mean);
    sat += elapsed_ms(table_mean);
    opencv += elapsed_ms(opencv_mean);
  }
  zv::set_parallel_threads(0);
  const double n = double(state.iterations());
  state.counters["running_ms"] = running / n;
  state.counters["sat_ms"] = sat / n;
  state.counters["opencv_ms"] = opencv / n;
  state.counters["running/opencv"] = running / opencv;
  state.counters["sat/opencv"] = sat / opencv;
}

// The self-guided filter beside the same filter written with cv::boxFilter
// means (the usual guided-filter form, f32).
void BM_GuidedFilterVsBoxFilterReference(benchmark::State& state) {
  const int size = int(state.range(0));
  const uint32_t r = uint32_t(state.range(1));
  const auto [w, h] = kSizes[size];
  const std::vector<float> p = plane(size);
  const cv::Mat i(int(h), int(w), CV_32F, const_cast<float*>(p.data()));
  const float eps = 1e-4f;
  const cv::Size k(int(2 * r + 1), int(2 * r + 1));
  auto box = [&](const cv::Mat& m) {
    cv::Mat o;
    cv::boxFilter(m, o, -1, k, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    return o;
  };
  double ours = 0, ref = 0;
  for (auto _ : state) {
    ours += elapsed_ms([&] { benchmark::DoNotOptimize(zv::color_grading::guided_filter(p, w, h, r, eps)); });
    ref += elapsed_ms([&] {
      const cv::Mat mi = box(i), mii = box(i.mul(i));
      const cv::Mat var = mii - mi.mul(mi);
      const cv::Mat a = var / (var + eps);
      const cv::Mat b = mi - a.mul(mi);
      const cv::Mat q = box(a).mul(i) + box(b);
      benchmark::DoNotOptimize(q.data);
    });
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["reference_ms"] = ref / n;
  state.counters["ours/reference"] = ours / ref;
}

void thread_args(benchmark::internal::Benchmark* b) {
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  for (int t = 1; t < cores; t *= 2) b->Args({0, t});
  b->Args({0, cores});
  b->Args({1, cores});
}

void stage_args(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < int(stages().size()); ++s) {
    b->Args({s, 0});
    b->Args({s, 1});
  }
}

BENCHMARK(BM_PipelineAllStages)->Apply(thread_args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NeutralCopy)->Arg(0)->Arg(1)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageAlone)->Apply(stage_args)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxMeanVsOpenCv)
    ->ArgsProduct({{0, 1}, {8, 54, 120}, {1, 0}})
    ->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuidedFilterVsBoxFilterReference)
    ->Args({0, 66})->Args({1, 200})
    ->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Goals of the box mean and the guided filter: within 1.5x of OpenCV on one
// thread, faster than it on all threads. The box mean's runs name their
// thread count as their third argument (1, or 0 for all); the guided filter
// runs on all threads.
int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    const auto goalOf = [](const std::string& run) {
      const long threads = zv::bench::run_arg(run, 2);
      return threads == 1 ? 1.5 : threads == 0 ? 1.0 : NAN;
    };
    zv::bench::print_counter_goals_by_run(reporter, "running/opencv",
                                          "running box mean / OpenCV's box filter (threads: the third argument)", goalOf);
    zv::bench::print_counter_goals_by_run(reporter, "sat/opencv",
                                          "summed-area box mean / OpenCV's box filter (threads: the third argument)", goalOf);
    zv::bench::print_counter_ratios(reporter, "ours/reference", "guided filter / box-filter guided filter, all threads", 1.0);
  });
}
