// The seat grid of a class photo (automatic on an ordinary photo, automatic
// on a wide photo, and a fixed row count) on 100, 500 and 2,000 faces,
// beside OpenCV's k-means on the same vertical keys with the same number of
// rows and 40 rounds, in the same run, as ratio ours / OpenCV (goal ≤ 5 at
// 500 faces: the grid runs on the event loop). Prints figures, asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>
#include <set>

#include "utils/gpr_grid_util.h"

namespace {

enum class Mode { Automatic, Wide, Fixed };

struct Photo {
  std::vector<zv::GprFaceCentre> faces;
  zv::GprLandmarkList landmarks;
  int rows = 0;
  int sideA = 0;
  int sideB = 0;
};

// Rows of faces 60 px high, slightly uneven, tilted by 1 degree. The
// ordinary photo is about as tall as wide; the wide one has a third of the
// rows, three times as long.
Photo classPhoto(int n, bool wide) {
  Photo p;
  const int rows = std::max(1, static_cast<int>(std::lround(std::sqrt(n / (wide ? 18.0 : 2.0)))));
  const int perRow = (n + rows - 1) / rows;
  const double tilt = M_PI / 180;
  const double dx = 70, dy = 150, h = 60;
  for (int i = 0; i < n; ++i) {
    const int r = i / perRow, c = i % perRow;
    const double x = c * dx + (r % 2) * dx / 2;
    const double y = 5000 - r * dy + ((c * 7 + r * 3) % 5 - 2) * 3.0;
    const double rx = x * std::cos(tilt) - y * std::sin(tilt) + 3000;
    const double ry = x * std::sin(tilt) + y * std::cos(tilt);
    p.faces.push_back({rx, ry, h});
    const auto at = [&](double ex, double ey) {
      return zv::FaceLandmark::Point{rx + std::cos(tilt) * ex - std::sin(tilt) * ey,
                                     ry + std::sin(tilt) * ex + std::cos(tilt) * ey};
    };
    p.landmarks.push_back(zv::FaceLandmark{at(-12, -6), at(12, -6), at(0, 3), at(-9, 15), at(9, 15)});
  }
  p.rows = rows;
  p.sideA = wide ? 6000 : 4000;
  p.sideB = wide ? 1500 : 3000;
  return p;
}

double ms(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SeatGridVsKMeans(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto mode = static_cast<Mode>(state.range(1));
  const Photo p = classPhoto(n, mode == Mode::Wide);
  const std::optional<int> fixed = mode == Mode::Fixed ? std::optional<int>(p.rows) : std::nullopt;

  const auto seats = zv::computeGprGridLayout(p.faces, p.sideA, p.sideB, p.landmarks, fixed);
  std::set<int> rowsFound;
  for (const auto& s : seats) rowsFound.insert(s.row);
  const int k = std::max(2, static_cast<int>(rowsFound.size()));

  cv::Mat keys(n, 1, CV_32F);
  for (int i = 0; i < n; ++i) keys.at<float>(i) = static_cast<float>(p.faces[i].cy + 0.44 * p.faces[i].height);
  cv::Mat labels, centres;
  cv::setRNGSeed(1);

  double ours = 0, opencv = 0;
  for (auto _ : state) {
    ours +=
        ms([&] { benchmark::DoNotOptimize(zv::computeGprGridLayout(p.faces, p.sideA, p.sideB, p.landmarks, fixed)); });
    opencv += ms([&] {
      cv::kmeans(keys, k, labels, cv::TermCriteria(cv::TermCriteria::MAX_ITER, 40, 0), 1, cv::KMEANS_PP_CENTERS,
                 centres);
    });
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["rows_true"] = p.rows;
  state.counters["rows_found"] = static_cast<double>(rowsFound.size());
  state.counters["ours_ms"] = ours / iterations;
  state.counters["opencv_ms"] = opencv / iterations;
  state.counters["ratio"] = ours / opencv;
}

}  // namespace

// Arguments: face count, mode (0 automatic, 1 wide, 2 fixed).
BENCHMARK(BM_SeatGridVsKMeans)
    ->ArgsProduct({{100, 500, 2000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(zv::bench::min_time<500>);

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    for (const char* mode : {"0", "1", "2"}) {
      const std::string run = std::string("BM_SeatGridVsKMeans/500/") + mode;
      zv::bench::print_goal((run + ": ours / OpenCV k-means").c_str(), reporter.counter(run, "ratio"), 5);
    }
  });
}
