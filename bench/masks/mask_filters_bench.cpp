// The mask blur, dilation and large Gaussian on a 4000 × 3000 mask, each
// beside OpenCV's blur, dilate and GaussianBlur of the same size (replicated
// borders), as ratios ours / OpenCV; and the process's peak resident memory
// after the largest, in MiB.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "portrait_retouching/masks/mask_filters.hpp"

namespace {

using zv::FloatMask;

const FloatMask& mask() {
  static const FloatMask m = [] {
    FloatMask f(3000, 4000);
    for (std::size_t y = 0; y < f.rows; ++y)
      for (std::size_t x = 0; x < f.cols; ++x) {
        const float dx = float(x) - 1800.0f, dy = float(y) - 1400.0f;
        f.at(y, x) = std::exp(-(dx * dx + dy * dy) / 8e5f) + float((x * 2654435761u ^ y * 40503u) >> 28) / 160.0f;
      }
    return f;
  }();
  return m;
}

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

// Runs ours and OpenCV's alternately and reports both and the ratio.
void compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& opencv) {
  double a = 0, b = 0;
  for (auto _ : state) {
    a += ms(ours);
    b += ms(opencv);
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = a / n;
  state.counters["opencv_ms"] = b / n;
  state.counters["ratio"] = a / b;
  state.counters["peak_MiB"] = peak_mib();
}

void BM_BoxBlur3PassVsBlur(benchmark::State& state) {
  const auto k = uint32_t(state.range(0));
  const int side = int(2 * (k & ~1u) + 1);
  const cv::Mat src(3000, 4000, CV_32F, const_cast<float*>(mask().values.data()));
  compare(
      state, [&] { benchmark::DoNotOptimize(zv::mask_utils::box_blur_3pass(mask(), k)); },
      [&] {
        cv::Mat a, b;
        cv::blur(src, a, {side, side}, {-1, -1}, cv::BORDER_REPLICATE);
        cv::blur(a, b, {side, side}, {-1, -1}, cv::BORDER_REPLICATE);
        cv::blur(b, a, {side, side}, {-1, -1}, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(a.data);
      });
}

void BM_DilateVsDilate(benchmark::State& state) {
  const auto k = uint32_t(state.range(0));
  const int side = int(2 * (k / 2) + 1);
  const cv::Mat src(3000, 4000, CV_32F, const_cast<float*>(mask().values.data()));
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, {side, side});
  compare(
      state, [&] { benchmark::DoNotOptimize(zv::mask_utils::dilate_mask(mask(), k)); },
      [&] {
        cv::Mat out;
        cv::dilate(src, out, element, {-1, -1}, 1, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
      });
}

void BM_GaussianVsGaussianBlur(benchmark::State& state) {
  const auto k = uint32_t(state.range(0));
  const float sigma = float(state.range(1));
  const int taps = int(k | 1u);
  const cv::Mat src(3000, 4000, CV_32F, const_cast<float*>(mask().values.data()));
  compare(
      state, [&] { benchmark::DoNotOptimize(zv::mask_utils::gaussian_blur(mask(), k, sigma)); },
      [&] {
        cv::Mat out;
        cv::GaussianBlur(src, out, {taps, taps}, sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
      });
}

}  // namespace

BENCHMARK(BM_BoxBlur3PassVsBlur)->Arg(3)->Arg(11)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DilateVsDilate)->Arg(15)->Arg(41)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianVsGaussianBlur)->Args({21, 0})->Args({63, 0})->Args({101, 11})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
