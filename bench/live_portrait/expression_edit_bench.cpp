// An expression edit per slider change - cold (no cached motion, features or
// result), warm (crop unchanged: motion and features cached) and repeated
// (result-cache hit) - and one smart-replacement pass, on the stand-in
// networks of the benchmark set: the real networks' tensor names and sizes
// and convolution stacks of about their work. Anchors in the same
// run: ONNX Runtime running the same four networks alone, and OpenCV doing
// the crop and paste warps (warpAffine, masked addWeighted). Counters:
// "cold_over_anchors" (goal at most 1.3) and "hit_over_cold" (goal at most
// 0.05).
#include <benchmark/benchmark.h>
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/inference/model_lists.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "live_portrait/appearance_cache.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/chain/feature_networks.hpp"
#include "live_portrait/chain/motion_run.hpp"
#include "live_portrait/chain/smart_replace_pass.hpp"

namespace {

namespace lp = zv::live_portrait;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string& models_dir() {
  // The generator script runs once per process and its normal output is discarded. A failure
  // aborts, since neither the edits nor the anchors can run without the model files.
  static const std::string dir = [] {
    const std::string out = (fs::temp_directory_path() / "zorvik_bench_models").string();
    fs::create_directories(out);
    const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                            "/engine/src/common/inference/testing/live_portrait_models.py --bench '" + out + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return out + "/live_portrait_bench";
  }();
  return dir;
}

// Spreads 106 points over an ellipse 2r wide and 2.6r high, then moves ten of them inside. For
// centre (1500, 1000) and r = 200 these land at (1420, 940), (1580, 940) and (1500, 1130).
std::vector<zv::affine_transform::Point2f> face_points(float cx, float cy, float r) {
  std::vector<zv::affine_transform::Point2f> p(106);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const float t = float(i) / 106.0f * 6.2831853f;
    p[i] = {cx + r * std::cos(t), cy + 1.3f * r * std::sin(t)};
  }
  // Must follow the ellipse loop, which would otherwise overwrite these positions.
  for (int i : {33, 35, 39, 40}) p[i] = {cx - 0.4f * r, cy - 0.3f * r};
  for (int i : {87, 89, 93, 94}) p[i] = {cx + 0.4f * r, cy - 0.3f * r};
  for (int i : {52, 61}) p[i] = {cx, cy + 0.65f * r};
  return p;
}

// A 3000 × 2000 photo with one face of about 400 pixels.
struct Scene {
  zv::Rgb8Image image{3000, 2000, std::vector<uint8_t>(std::size_t(3000) * 2000 * 3)};
  zv::optimal_group_photo::LpLandmarks face;
  // The path names no real file; edit() hands the pixels over in memory.
  lp::ExpressionEditTarget target{"/nonexistent/bench.jpg", "face-0"};

  Scene() {
    // A repeating pattern between 30 and 229, so the cast loses nothing: i = 7 gives 217 mod 200 +
    // 30 = 47.
    for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = uint8_t((i * 31) % 200 + 30);
    face.points_106 = face_points(1500, 1000, 200);
    if (!zv::api::load_model("live_portrait", models_dir() + "/appearance_feature_extractor.onnx", "").ok()) std::abort();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Drops motion, features and finished results together, which makes the next edit a cold one.
// Clearing only the last of the three gives the warm case.
void clear_all() {
  lp::init_motion_cache().clear();
  lp::init_appearance_cache().clear();
  lp::init_expression_edit_cache().clear();
}

// Runs one edit in which only the smile differs from the default controls, and returns its wall
// time in seconds. A failed edit aborts, so that an early exit cannot pass for a fast result.
double edit(float smile) {
  lp::OgpExpressionControls c;
  c.smile = smile;
  const auto t0 = Clock::now();
  auto r = lp::expression_edit(scene().target, scene().image, scene().face, c, 0.2f);
  if (!r.ok()) std::abort();
  benchmark::DoNotOptimize(r->patch.data.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The four networks of an edit run bare, as ONNX Runtime alone runs them.
struct BareNetworks {
  // run_all picks sessions by position, so the order of the file list in the constructor must
  // stay: motion, appearance, stitching, generator.
  std::vector<std::unique_ptr<Ort::Session>> sessions;
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::vector<float> img = std::vector<float>(3 * 256 * 256, 0.5f);
  std::vector<float> feature = std::vector<float>(lp::kFeatureValues, 0.5f);
  std::vector<float> kp = std::vector<float>(63, 0.1f);
  std::vector<float> stitch_in = std::vector<float>(126, 0.1f);

  BareNetworks() {
    for (const char* f : {"motion_extractor.onnx", "appearance_feature_extractor.onnx", "stitching.onnx",
                          "generator_fix_grid.onnx"}) {
      Ort::SessionOptions options;
      (void)zv::onnx_runtime::configure_session_builder(options, zv::EpKind::Cpu, false);
      sessions.push_back(std::make_unique<Ort::Session>(zv::onnx_runtime::env(),
                                                        (models_dir() + "/" + f).c_str(), options));
    }
  }

  // Wraps the vector without copying it. The callers pass members, which outlive the returned
  // value.
  Ort::Value tensor(std::vector<float>& v, std::vector<int64_t> shape) {
    return Ort::Value::CreateTensor<float>(memory, v.data(), v.size(), shape.data(), shape.size());
  }

  std::vector<Ort::Value> run(Ort::Session& s, std::vector<const char*> names, std::vector<Ort::Value>& in) {
    Ort::AllocatorWithDefaultOptions alloc;
    std::vector<std::string> outs;
    for (std::size_t i = 0; i < s.GetOutputCount(); ++i) outs.push_back(s.GetOutputNameAllocated(i, alloc).get());
    // The pointers are taken only after all names are stored: growing the string vector may move
    // its elements and leave earlier c_str() pointers dangling.
    std::vector<const char*> out_ptrs;
    for (auto& o : outs) out_ptrs.push_back(o.c_str());
    return s.Run(Ort::RunOptions{nullptr}, names.data(), in.data(), in.size(), out_ptrs.data(), out_ptrs.size());
  }

  // Every network gets fixed inputs and none receives another's output, so only the inference work
  // is measured. The buffers must fill the shapes: 126 = 2 × 63 values for stitching, 63 = 21 × 3
  // for each set of points.
  void run_all() {
    std::vector<Ort::Value> a;
    a.push_back(tensor(img, {1, 3, 256, 256}));
    benchmark::DoNotOptimize(run(*sessions[0], {"img"}, a).size());
    std::vector<Ort::Value> b;
    b.push_back(tensor(img, {1, 3, 256, 256}));
    benchmark::DoNotOptimize(run(*sessions[1], {"img"}, b).size());
    std::vector<Ort::Value> c;
    c.push_back(tensor(stitch_in, {1, 126}));
    benchmark::DoNotOptimize(run(*sessions[2], {"input"}, c).size());
    std::vector<Ort::Value> d;
    d.push_back(tensor(feature, {1, 32, 16, 64, 64}));
    d.push_back(tensor(kp, {1, 21, 3}));
    d.push_back(tensor(kp, {1, 21, 3}));
    benchmark::DoNotOptimize(run(*sessions[3], {"feature_3d", "kp_driving", "kp_source"}, d).size());
  }
};

// The crop and paste warps of an edit as OpenCV does them.
struct OpenCvWarps {
  cv::Mat photo, face = cv::Mat(512, 512, CV_8UC3, cv::Scalar(128, 128, 128));
  cv::Mat to_crop, to_image;
  cv::Rect roi;
  cv::Mat mask;

  OpenCvWarps() {
    auto& img = scene().image;
    // The temporary Mat only points into the scene's pixels; clone() gives the anchor its own
    // copy.
    photo = cv::Mat(int(img.height), int(img.width), CV_8UC3, img.data.data()).clone();
    const double k = 512.0 / 920.0;
    // Maps a square of 920 pixels centred on (1500, 950) onto the 512 × 512 crop: x = 1500 goes to
    // 256, and x = 1040 goes to 256 - 460 × 512 / 920 = 0.
    to_crop = (cv::Mat_<double>(2, 3) << k, 0, 256 - k * 1500, 0, k, 256 - k * 950);
    cv::invertAffineTransform(to_crop, to_image);
    // The square plus a margin of 2 pixels on each side, hence 924 and the offset of 462.
    roi = cv::Rect(1500 - 462, 950 - 462, 924, 924);
    mask = cv::Mat(roi.size(), CV_32FC3, cv::Scalar(0.8, 0.8, 0.8));
  }

  void run_all() {
    cv::Mat crop;
    cv::warpAffine(photo, crop, to_crop, cv::Size(512, 512), cv::INTER_LINEAR);
    cv::Mat shifted = to_image.clone();
    // Moves the matrix from photo to region coordinates, because the warp draws into an image of
    // the region's size. Crop corner (0, 0) lies at (1040, 490) in the photo and so at (2, 2) in
    // the region.
    shifted.at<double>(0, 2) -= roi.x;
    shifted.at<double>(1, 2) -= roi.y;
    cv::Mat pasted;
    cv::warpAffine(face, pasted, shifted, roi.size(), cv::INTER_LINEAR);
    cv::Mat out = photo.clone();
    // A view into out, not a copy. The final convertTo matches its size and type, so the blended
    // pixels are written straight into the full picture.
    cv::Mat region = out(roi), pf, rf;
    pasted.convertTo(pf, CV_32FC3);
    region.convertTo(rf, CV_32FC3);
    // With the constant mask of 0.8, a pasted 128 over a photo value of 30 becomes 102.4 + 6 =
    // 108.4, stored as 108.
    cv::Mat blended = pf.mul(mask) + rf.mul(cv::Scalar(1, 1, 1) - mask);
    blended.convertTo(region, CV_8UC3);
    benchmark::DoNotOptimize(out.data);
    benchmark::DoNotOptimize(crop.data);
  }
};

double seconds(auto&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ExpressionEdit(benchmark::State& state) {
  // Builds the scene and loads its model before timing. The static anchors below are also made
  // once and kept when the library calls this function again with more iterations.
  scene();
  static BareNetworks bare;
  static OpenCvWarps warps;
  double cold = 0, warm = 0, hit = 0, networks = 0, opencv = 0;
  float smile = 0;
  for (auto _ : state) {
    clear_all();
    // The order of the three edits matters. The first pass runs cold at 0.01, then warm at 0.02
    // with only the results cleared, then again at 0.02, which finds the result the warm edit has
    // just stored.
    cold += edit(smile += 0.01f);
    lp::init_expression_edit_cache().clear();
    warm += edit(smile += 0.01f);
    hit += edit(smile);
    networks += seconds([&] { bare.run_all(); });
    opencv += seconds([&] { warps.run_all(); });
  }
  const double n = double(state.iterations());
  state.counters["cold_ms"] = 1000 * cold / n;
  state.counters["warm_ms"] = 1000 * warm / n;
  state.counters["hit_ms"] = 1000 * hit / n;
  state.counters["onnx_anchor_ms"] = 1000 * networks / n;
  state.counters["opencv_anchor_ms"] = 1000 * opencv / n;
  // Both ratios use the summed times, so the iteration count cancels out. A cold sum of 120 over
  // anchors of 80 + 20 gives 1.2, within the goal of 1.3.
  state.counters["cold_over_anchors"] = cold / (networks + opencv);
  state.counters["hit_over_cold"] = hit / cold;
}

void BM_SmartReplacePass(benchmark::State& state) {
  scene();
  // The same picture serves as both images, so the donor differs only in its landmarks: shifted by
  // (10, -10) and slightly smaller.
  auto donor = scene().face;
  donor.points_106 = face_points(1510, 990, 195);
  for (auto _ : state) {
    clear_all();
    auto r = lp::live_portrait_onnx_pass(scene().image, scene().image, scene().face, donor,
                                         lp::LpPassWeights{1, 1, 1, 0.2f, 2.3f});
    if (!r.ok()) std::abort();
    benchmark::DoNotOptimize(r->composite.data.data());
  }
}

}  // namespace

BENCHMARK(BM_ExpressionEdit)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<3000>);
BENCHMARK(BM_SmartReplacePass)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // Both goals read counters of BM_ExpressionEdit; the replacement pass is reported without one.
    zv::bench::print_goal("cold expression edit / ONNX Runtime and OpenCV anchors",
                          reporter.counter("BM_ExpressionEdit", "cold_over_anchors"), 1.3);
    zv::bench::print_goal("result-cache hit / cold edit", reporter.counter("BM_ExpressionEdit", "hit_over_cold"), 0.05);
  });
}
