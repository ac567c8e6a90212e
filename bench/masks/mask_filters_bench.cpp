// The mask blur, dilation and large Gaussian on a 2000 × 1350 (2.7 MP) and a
// 6000 × 4000 (24 MP) mask, each beside OpenCV's blur, dilate and
// GaussianBlur of the same size (replicated borders), as ratios ours /
// OpenCV, with both on one thread and both on every thread; and the
// process's peak resident memory after the largest, in MiB. The box blur's
// windows are cut at the borders (the mean of the samples inside) where
// OpenCV replicates the edge; both take f32 in and out, with the same window
// side, three passes each.
#include <benchmark/benchmark.h>
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"

namespace {

using zv::FloatMask;

FloatMask make_mask(std::size_t rows, std::size_t cols) {
  FloatMask f(rows, cols);
  for (std::size_t y = 0; y < f.rows; ++y)
    for (std::size_t x = 0; x < f.cols; ++x) {
      const float dx = float(x) - 0.45f * float(cols), dy = float(y) - 0.45f * float(rows);
      f.at(y, x) = std::exp(-(dx * dx + dy * dy) / (0.07f * float(rows * cols))) +
                   float((x * 2654435761u ^ y * 40503u) >> 28) / 160.0f;
    }
  return f;
}

// Argument 0 of every benchmark: 0 for 2.7 MP, 1 for 24 MP.
const FloatMask& mask(int64_t size) {
  static const FloatMask small = make_mask(zv::bench::smoke_or(1350, 135), zv::bench::smoke_or(2000, 200));
  static const FloatMask large = make_mask(zv::bench::smoke_or(4000, 400), zv::bench::smoke_or(6000, 600));
  return size == 0 ? small : large;
}

cv::Mat as_mat(const FloatMask& m) { return cv::Mat(int(m.rows), int(m.cols), CV_32F, const_cast<float*>(m.values.data())); }

double ms(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Runs ours and OpenCV's alternately, both on `threads` threads (0: all),
// and reports both and the ratio.
void compare(benchmark::State& state, int threads, const std::function<void()>& ours,
             const std::function<void()>& opencv) {
  zv::set_parallel_threads(threads);  // the engine's pool is OpenCV's
  double a = 0, b = 0;
  for (auto _ : state) {
    a += ms(ours);
    b += ms(opencv);
  }
  zv::set_parallel_threads(0);
  const double n = double(state.iterations());
  state.counters["ours_ms"] = a / n;
  state.counters["opencv_ms"] = b / n;
  state.counters["ratio"] = a / b;
  state.counters["peak_MiB"] = peak_mib();
}

void BM_BoxBlur3PassVsBlur(benchmark::State& state) {
  const FloatMask& m = mask(state.range(0));
  const auto k = uint32_t(state.range(2));
  const int side = int(2 * (k & ~1u) + 1);
  const cv::Mat src = as_mat(m);
  compare(
      state, int(state.range(1)), [&] { benchmark::DoNotOptimize(zv::mask_utils::box_blur_3pass(m, k)); },
      [&] {
        cv::Mat a, b;
        cv::blur(src, a, {side, side}, {-1, -1}, cv::BORDER_REPLICATE);
        cv::blur(a, b, {side, side}, {-1, -1}, cv::BORDER_REPLICATE);
        cv::blur(b, a, {side, side}, {-1, -1}, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(a.data);
      });
}

void BM_DilateVsDilate(benchmark::State& state) {
  const FloatMask& m = mask(state.range(0));
  const auto k = uint32_t(state.range(2));
  const int side = int(2 * (k / 2) + 1);
  const cv::Mat src = as_mat(m);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, {side, side});
  compare(
      state, int(state.range(1)), [&] { benchmark::DoNotOptimize(zv::mask_utils::dilate_mask(m, k)); },
      [&] {
        cv::Mat out;
        cv::dilate(src, out, element, {-1, -1}, 1, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
      });
}

void BM_GaussianVsGaussianBlur(benchmark::State& state) {
  const FloatMask& m = mask(state.range(0));
  const auto k = uint32_t(state.range(2));
  const float sigma = float(state.range(3));
  const int taps = int(k | 1u);
  const cv::Mat src = as_mat(m);
  compare(
      state, int(state.range(1)), [&] { benchmark::DoNotOptimize(zv::mask_utils::gaussian_blur(m, k, sigma)); },
      [&] {
        cv::Mat out;
        cv::GaussianBlur(src, out, {taps, taps}, sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
      });
}

}  // namespace

// Arguments: size (0: 2.7 MP, 1: 24 MP), threads (1, or 0 for all), then
// the filter's own.
void sizes_and_threads(benchmark::internal::Benchmark* b, std::vector<std::vector<int64_t>> filter_args) {
  for (int64_t size : {0, 1})
    for (int64_t threads : {1, 0})
      for (const auto& f : filter_args) {
        std::vector<int64_t> args = {size, threads};
        args.insert(args.end(), f.begin(), f.end());
        b->Args(args);
      }
  b->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_BoxBlur3PassVsBlur)->Apply([](benchmark::internal::Benchmark* b) { sizes_and_threads(b, {{3}, {11}}); });
BENCHMARK(BM_DilateVsDilate)->Apply([](benchmark::internal::Benchmark* b) { sizes_and_threads(b, {{15}, {41}}); });
BENCHMARK(BM_GaussianVsGaussianBlur)->Apply([](benchmark::internal::Benchmark* b) {
  sizes_and_threads(b, {{21, 0}, {63, 0}, {101, 11}});
});

int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv, {{"ratio", "ours / OpenCV", 1.5}});
}
