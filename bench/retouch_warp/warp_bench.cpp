// The warp stage for one preview update of a 2000-pixel photo, cold (fields
// built) and on a cache hit, and the CPU flow warp beside cv::remap on the
// same 6000 × 4000 field at the same thread count (one, and all), as
// ratios. The stage runs on the CPU with two generated faces (106
// landmarks, FaceMesh points) whose fields the standard builders make.

#include <benchmark/benchmark.h>
#include "../support/elapsed_ms.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>

#include "common/image/working_rgb.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/warp/flow_warp.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"

namespace {

using zv::bench::elapsed_ms;

using zv::WorkingRgb;
using zv::bridge::FaceDetection;
using zv::bridge::PortraitRetouchParams;

zv::Rgb8Image photo(uint32_t w, uint32_t h) {
  zv::Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < 3; ++c) img.data[(size_t(y) * w + x) * 3 + c] = uint8_t((x * 3 + y * 5 + c * 40) % 200);
  return img;
}

// The generated face scaled by s about (200, 240) and moved to (cx, cy).
struct PlacedFace {
  FaceDetection detection;
  std::vector<zv::face_slimming::Vec2> mesh;
};

PlacedFace place(float cx, float cy, float s) {
  const auto f = zv::face_slimming::testing::make_face();
  PlacedFace out;
  out.detection.box = {cx - 120 * s, cy - 150 * s, 240 * s, 300 * s};
  out.detection.landmarks.emplace();
  auto& dense = out.detection.landmarks->densePoints.emplace();
  for (const auto& [x, y] : f.landmarks) dense.push_back({cx + s * (x - 200.0f), cy + s * (y - 240.0f)});
  for (const auto& p : f.mesh) out.mesh.push_back({cx + s * (p.x - 200.0f), cy + s * (p.y - 240.0f)});
  return out;
}

void BM_WarpStagePreview(benchmark::State& state) {
  const WorkingRgb image = zv::working_rgb::from_srgb8(photo(2000, 1333));
  const PlacedFace a = place(520, 600, 1.6f), b = place(1420, 580, 1.6f);
  const std::vector<FaceDetection> faces = {a.detection, b.detection};
  const std::vector<std::vector<zv::face_slimming::Vec2>> mesh = {a.mesh, b.mesh};
  PortraitRetouchParams p;
  p.cheekboneLeft = 0.4f;
  p.faceSlimmingDegree = 0.4f;
  p.hairCrownAdjust = 0.3f;
  const zv::pipeline::WarpRecord record{faces, mesh, &p, false, nullptr};
  zv::pipeline::WarpCache warm;
  benchmark::DoNotOptimize(zv::pipeline::run_warp_stage(warm, record, image, p));
  double cold = 0, hit = 0;
  for (auto _ : state) {
    cold += elapsed_ms([&] {
      zv::pipeline::WarpCache fresh;
      benchmark::DoNotOptimize(zv::pipeline::run_warp_stage(fresh, record, image, p));
    });
    hit += elapsed_ms([&] { benchmark::DoNotOptimize(zv::pipeline::run_warp_stage(warm, record, image, p)); });
  }
  const double n = double(state.iterations());
  state.counters["cold_ms"] = cold / n;
  state.counters["hit_ms"] = hit / n;
  state.counters["hit/cold"] = hit / cold;
}

// The CPU twin on 8-bit pixels beside cv::remap (bilinear, replicated border)
// with maps built from the same flow beforehand; ratio = ours / OpenCV.
// Argument: threads for both (1, or 0 for all; the engine's pool is
// OpenCV's).
void BM_FlowWarpVsRemap(benchmark::State& state) {
  const uint32_t w = 6000, h = 4000;
  const zv::Rgb8Image src = photo(w, h);
  std::vector<float> flow(size_t(w) * h * 2);
  cv::Mat map_x(int(h), int(w), CV_32FC1), map_y(int(h), int(w), CV_32FC1);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float dx = 8.0f * std::sin(float(y) * 0.003f), dy = 5.0f * std::cos(float(x) * 0.002f);
      flow[(size_t(y) * w + x) * 2] = dx;
      flow[(size_t(y) * w + x) * 2 + 1] = dy;
      map_x.at<float>(int(y), int(x)) = float(x) + dx;
      map_y.at<float>(int(y), int(x)) = float(y) + dy;
    }
  const cv::Mat in(int(h), int(w), CV_8UC3, const_cast<uint8_t*>(src.data.data()));
  zv::set_parallel_threads(int(state.range(0)));
  double ours = 0, opencv = 0;
  for (auto _ : state) {
    ours += elapsed_ms([&] { benchmark::DoNotOptimize(zv::fbbr::warp_image_by_flow(src, flow)); });
    opencv += elapsed_ms([&] {
      cv::Mat out;
      cv::remap(in, out, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      benchmark::DoNotOptimize(out.data);
    });
  }
  zv::set_parallel_threads(0);
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["remap_ms"] = opencv / n;
  state.counters["ours/remap"] = ours / opencv;
}

BENCHMARK(BM_WarpStagePreview)->Iterations(zv::bench::rounds(5))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlowWarpVsRemap)->Arg(1)->Arg(0)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv,
                                                {{"hit/cold", "cache hit / cold"},
                                                 // Each run times both at the same thread count.
                                                 {"ours/remap", "flow warp / cv::remap, same threads", 1.5}});
}
