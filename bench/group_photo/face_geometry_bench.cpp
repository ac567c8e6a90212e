// Face geometry of the group-photo composition beside OpenCV doing the same
// work in the same run, as ratios ours / OpenCV (goal ≤ 1.5 each) of wall
// time and of processor time (the steadier figure on a loaded machine):
// - the piecewise-affine warp of a 512 crop (triangulation included) against
//   remap with a precomputed map of the same geometry (a donor moved by
//   (12, −7), where the warp is that shift);
// - the warp of a 512 face into a 1200 × 1200 paste region against
//   warpAffine;
// - the harmonisation's L*a*b* round trip of a 512 face against cvtColor's
//   float RGB → Lab → RGB (plus the 8-bit conversion of both ways);
// - dilation (radius 10), erosion (14) and box mean (22) of a 512 plane
//   against dilate, erode and blur with replicated borders.
#include <benchmark/benchmark.h>

#include "../support/reported_run.hpp"
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "../support/smoke.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "live_portrait/paste/paste_back.hpp"
#include "optimal_group_photo/fast_fusion/triangle_affine_warp.hpp"
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

namespace {

namespace ff = zv::optimal_group_photo::fast_fusion;
namespace fc = zv::optimal_group_photo::ogp_face_composite;

double ms(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// User plus system time of every thread of the process, in ms: the work
// done, whatever else competes for the cores of a shared machine.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs ours and OpenCV's alternately and reports both and the ratios of
// their wall and processor times.
void compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& opencv) {
  double a = 0, b = 0, a_cpu = 0, b_cpu = 0;
  for (auto _ : state) {
    const double c0 = process_cpu_ms();
    a += ms(ours);
    const double c1 = process_cpu_ms();
    a_cpu += c1 - c0;
    b += ms(opencv);
    b_cpu += process_cpu_ms() - c1;
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = a / n;
  state.counters["opencv_ms"] = b / n;
  state.counters["ratio"] = a / b;
  state.counters["cpu_ratio"] = a_cpu / b_cpu;
}

// A case whose own result is wrong fails, whatever its time.
void expect_sane(benchmark::State& state, bool sane, const char* what) {
  if (!sane) state.SkipWithError(what);
}

cv::Mat as_mat(const zv::Rgb8Image& img) {
  return cv::Mat(int(img.height), int(img.width), CV_8UC3, const_cast<uint8_t*>(img.data.data()));
}

const zv::Rgb8Image& face() {
  static const zv::Rgb8Image f = ff::face_testing::textured_crop(512, 512, 0.4f);
  return f;
}

void BM_PiecewiseWarpVsRemap(benchmark::State& state) {
  const zv::Rgb8Image target = ff::face_testing::textured_crop(512, 512, 1.3f);
  const ff::Landmarks106 lm = ff::face_testing::synthetic_face();
  const ff::Landmarks106 donor_lm = ff::face_testing::synthetic_face(12, -7);
  cv::Mat mapx(512, 512, CV_32F), mapy(512, 512, CV_32F), out;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      mapx.at<float>(y, x) = float(x) + 12.5f;
      mapy.at<float>(y, x) = float(y) - 6.5f;
    }
  const cv::Mat src = as_mat(face());
  compare(
      state, [&] { benchmark::DoNotOptimize(ff::piecewise_affine_warp(face(), target, donor_lm, lm)); },
      [&] { cv::remap(src, out, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_CONSTANT); });
  auto warped = ff::piecewise_affine_warp(face(), target, donor_lm, lm);
  expect_sane(state, warped && warped->width == 512 && warped->height == 512, "the warp gave no 512 crop");
}
BENCHMARK(BM_PiecewiseWarpVsRemap)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<1000>);

void BM_WarpIntoRegionVsWarpAffine(benchmark::State& state) {
  // A face of about 1100 pixels turned by 0.2 rad into a 1200 region at (300, 200).
  const float k = 512.0f / 1100.0f, c = std::cos(0.2f) * k, s = std::sin(0.2f) * k;
  const zv::live_portrait::WarpRows m = {c, s, -c * 300 - s * 200 + 10, -s, c, s * 300 - c * 200 + 60};
  std::vector<float> coverage(1200 * 1200);
  // OpenCV's inverse map takes region pixels, ours canvas pixels.
  const cv::Mat inverse = (cv::Mat_<double>(2, 3) << m[0], m[1], m[0] * 300 + m[1] * 200 + m[2], m[3], m[4],
                           m[3] * 300 + m[4] * 200 + m[5]);
  const cv::Mat src = as_mat(face());
  cv::Mat out;
  compare(
      state,
      [&] {
        benchmark::DoNotOptimize(zv::live_portrait::warp_large_face_to_paste_roi(face(), 300, 200, 1200, 1200, m, coverage));
      },
      [&] {
        cv::warpAffine(src, out, inverse, {1200, 1200}, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
      });
  // The face covers part of the region, not all of it.
  const auto covered = std::count(coverage.begin(), coverage.end(), 1.0f);
  expect_sane(state, covered > 0 && covered < std::ptrdiff_t(coverage.size()), "the face covers none or all of the region");
}
BENCHMARK(BM_WarpIntoRegionVsWarpAffine)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<1000>);

// Row by row, as the harmonisation's shift field converts.
void lab_round_trip(const zv::Rgb8Image& in, zv::Rgb8Image& out) {
  zv::parallel_rows(in.height, [&](std::size_t b, std::size_t e) {
    std::vector<fc::Lab> lab(in.width);
    for (std::size_t y = b; y < e; ++y) {
      fc::srgb8_to_lab_d50_row(in.data.data() + y * in.width * 3, lab.data(), in.width);
      fc::lab_d50_to_srgb8_row(lab.data(), out.data.data() + y * in.width * 3, in.width);
    }
  }, 8);
}

bool round_trip_holds(const zv::Rgb8Image& out) {
  for (std::size_t i = 0; i < out.data.size(); ++i)
    if (std::abs(int(out.data[i]) - int(face().data[i])) > 2) return false;
  return true;
}

void BM_LabRoundTripVsCvtColorFloat(benchmark::State& state) {
  zv::Rgb8Image out = face();
  const cv::Mat src = as_mat(face());
  cv::Mat f, lab, back, bytes;
  compare(
      state, [&] { lab_round_trip(face(), out); },
      [&] {
        src.convertTo(f, CV_32F, 1.0 / 255);
        cv::cvtColor(f, lab, cv::COLOR_RGB2Lab);
        cv::cvtColor(lab, back, cv::COLOR_Lab2RGB);
        back.convertTo(bytes, CV_8U, 255);
      });
  expect_sane(state, round_trip_holds(out), "the Lab round trip moved a pixel by more than 2 levels");
}
BENCHMARK(BM_LabRoundTripVsCvtColorFloat)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<1000>);

void BM_LabRoundTripVsCvtColor8Bit(benchmark::State& state) {
  zv::Rgb8Image out = face();
  const cv::Mat src = as_mat(face());
  cv::Mat lab, back;
  compare(
      state, [&] { lab_round_trip(face(), out); },
      [&] {
        cv::cvtColor(src, lab, cv::COLOR_RGB2Lab);
        cv::cvtColor(lab, back, cv::COLOR_Lab2RGB);
      });
  expect_sane(state, round_trip_holds(out), "the Lab round trip moved a pixel by more than 2 levels");
}
BENCHMARK(BM_LabRoundTripVsCvtColor8Bit)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<1000>);

const ff::Plane512& plane() {
  static const ff::Plane512 p = [] {
    ff::Plane512 q;
    for (uint32_t y = 0; y < 512; ++y)
      for (uint32_t x = 0; x < 512; ++x)
        q.at(x, y) = 0.5f + 0.5f * std::sin(0.03f * float(x)) * std::cos(0.021f * float(y));
    return q;
  }();
  return p;
}

enum class PlaneFilter { Dilate, Erode, Blur };

void BM_PlaneFilterVsOpenCv(benchmark::State& state) {
  const auto which = PlaneFilter(state.range(0));
  const uint32_t r = uint32_t(state.range(1));
  const cv::Mat src(512, 512, CV_32F, const_cast<float*>(plane().data()));
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
  cv::Mat out;
  compare(
      state,
      [&] {
        switch (which) {
          case PlaneFilter::Dilate: benchmark::DoNotOptimize(ff::dilate_512(plane(), r)); break;
          case PlaneFilter::Erode: benchmark::DoNotOptimize(ff::erode_512(plane(), r)); break;
          case PlaneFilter::Blur: benchmark::DoNotOptimize(ff::box_blur_512(plane(), r)); break;
        }
      },
      [&] {
        switch (which) {
          case PlaneFilter::Dilate: cv::dilate(src, out, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE); break;
          case PlaneFilter::Erode: cv::erode(src, out, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE); break;
          case PlaneFilter::Blur:
            cv::blur(src, out, cv::Size(2 * r + 1, 2 * r + 1), {-1, -1}, cv::BORDER_REPLICATE);
            break;
        }
      });
  // Against OpenCV's result of the same filter.
  const ff::Plane512 ours = which == PlaneFilter::Dilate  ? ff::dilate_512(plane(), r)
                            : which == PlaneFilter::Erode ? ff::erode_512(plane(), r)
                                                          : ff::box_blur_512(plane(), r);
  float worst = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      worst = std::max(worst, std::abs(ours.at(uint32_t(x), uint32_t(y)) - out.at<float>(y, x)));
  expect_sane(state, worst < 1e-3f, "the filter differs from OpenCV's");
}
BENCHMARK(BM_PlaneFilterVsOpenCv)
    ->ArgNames({"filter", "radius"})
    ->Args({int(PlaneFilter::Dilate), 10})
    ->Args({int(PlaneFilter::Erode), 14})
    ->Args({int(PlaneFilter::Blur), 22})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(zv::bench::min_time<1000>);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "ratio", "ours / OpenCV, wall time", 1.5);
    zv::bench::print_counter_ratios(reporter, "cpu_ratio", "ours / OpenCV, processor time", 1.5);
  });
}
