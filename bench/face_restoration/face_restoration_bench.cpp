// Face restoration's own work: the square erosion of the paste-back on a
// 1400 × 1400 paste region at the windows it takes (3 for the edge, then
// the soft mask's from 3 to past 141 on large faces), beside OpenCV's erode
// with a rectangular kernel in the same run (ours / OpenCV; goal: at most
// 1.5 at every window), on one thread and on all; and a 24-megapixel
// photo with five faces restored on the
// generated stand-ins (a red-square detector and a network that gives its
// input back), so the times are the pipeline's, not a model's: every
// "[fr_perf]" stage line of the run is printed after the benchmarks.
#include <benchmark/benchmark.h>
#include "../support/elapsed_ms.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "face_restoration/codeformer_logic.hpp"
#include "face_restoration/restoration.hpp"

namespace {

using zv::bench::elapsed_ms;

using zv::FloatMask;

const FloatMask& region_mask() {
  static const FloatMask m = [] {
    const size_t side = zv::bench::smoke_or<size_t>(1400, 140);
    FloatMask f(side, side);
    for (size_t y = 0; y < side; ++y)
      for (size_t x = 0; x < side; ++x) {
        const bool inside = x > side / 8 && x < side * 7 / 8 && y > side / 8 && y < side * 7 / 8;
        f.at(y, x) = inside ? 1.f - float((x * 2654435761u ^ y * 40503u) >> 28) / 160.f : 0.f;
      }
    return f;
  }();
  return m;
}

// Arguments: window side (5 or 200, kernel size side − 1 → radius side / 2),
// threads (1, or 0 for all).
void BM_ErodeVsOpenCvErode(benchmark::State& state) {
  const FloatMask& m = region_mask();
  const int side = int(state.range(0)) | 1;
  const cv::Mat src(int(m.rows), int(m.cols), CV_32F, const_cast<float*>(m.values.data()));
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, {side, side});
  zv::set_parallel_threads(int(state.range(1)));
  const auto ours_erode = [&] {
    benchmark::DoNotOptimize(zv::face_restoration::codeformer_logic::erode_mask(m, uint32_t(side)));
  };
  const auto opencv_erode = [&] {
    cv::Mat out;
    cv::erode(src, out, element, {-1, -1}, 1, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  };
  // One untimed round first, so that neither side alone pays for the
  // process's first fresh pages or a pool still starting.
  ours_erode(), opencv_erode();
  double ours = 0, opencv = 0;
  for (auto _ : state) {
    ours += elapsed_ms(ours_erode);
    opencv += elapsed_ms(opencv_erode);
  }
  zv::set_parallel_threads(0);
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["opencv_ms"] = opencv / n;
  state.counters["ratio"] = ours / opencv;
}
BENCHMARK(BM_ErodeVsOpenCvErode)
    ->ArgsProduct({{3, 5, 9, 17, 19, 41, 141, 201}, {1, 0}})
    ->Iterations(zv::bench::rounds(10))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A grey-blue 24 MP photo with five red squares, each one face for the
// stand-in detector at the 640 detection scale.
zv::Rgb8Image five_face_photo(uint32_t w, uint32_t h) {
  zv::Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  const uint32_t face = w / 15;
  const uint32_t xs[5] = {w / 10, w * 3 / 10, w / 2, w * 7 / 10, w * 9 / 10 - face};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(70 + x * 60 / w);
      p[1] = uint8_t(90 + y * 60 / h);
      p[2] = 150;
      for (uint32_t fx : xs) {
        if (x >= fx && x < fx + face && y >= h / 3 && y < h / 3 + face) p[0] = 255, p[1] = 0, p[2] = 0;
      }
    }
  return img;
}

std::vector<std::string> g_stage_lines;

void BM_RestoreFiveFaces24MpStandIns(benchmark::State& state) {
  using namespace zv;
  inference_testing::reset_registry();
  if (!api::load_model("face_detection", inference_testing::model_path("face_detection.onnx"), "").ok() ||
      !api::load_model("face_restoration", inference_testing::model_path("codeformer.onnx"), "").ok()) {
    state.SkipWithError("stand-in models");
    return;
  }
  const uint32_t w = bench::smoke_or<uint32_t>(6000, 1200), h = bench::smoke_or<uint32_t>(4000, 800);
  const Rgb8Image photo = five_face_photo(w, h);
  const ModelHandle model = *model_registry::get_model_handle("face_restoration");
  uint32_t faces = 0;
  for (auto _ : state) {
    log::testing::ScopedCapture logs;
    auto out = face_restoration::restore_faces(model, photo, false, false, 0.5f);
    if (!out.ok()) {
      state.SkipWithError(out.message().c_str());
      return;
    }
    faces = out->face_count;
    g_stage_lines.clear();
    for (const auto& r : logs.records()) {
      if (r.message.find("[fr_perf]") != std::string::npos) g_stage_lines.push_back(r.message);
    }
  }
  state.counters["faces"] = faces;
  inference_testing::reset_registry();
}
BENCHMARK(BM_RestoreFiveFaces24MpStandIns)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "ratio", "erode_mask / cv::erode (window/threads)", 1.5);
    std::printf("\nStages of the last five-face run:\n");
    for (const std::string& line : g_stage_lines) std::printf("  %s\n", line.c_str());
  });
}
