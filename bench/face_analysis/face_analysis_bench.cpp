// Face analysis figures: label-propagation clustering of generated 512-value
// embeddings at 1,000 / 10,000 / 50,000 faces (the "ratio" counter of the
// 50k run is its time over the 10k run's; the similarity graph is all pairs,
// so expect about 25), and one detection pass on a
// 24-megapixel photo with the small stand-in detector, next to the same pass
// without the model run (letterbox, tensor) so the model's share is visible.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "face_cluster/clustering.hpp"
#include "face_cluster/detection.hpp"

namespace {

using namespace zv;
using namespace zv::face_cluster;

// People with a centre each; faces scatter around their person's centre.
struct Embeddings {
  std::vector<std::vector<float>> features;
  std::vector<float> confidences;
  std::vector<FaceDetection> detections;
  std::vector<std::string> paths;
};

Embeddings generate(size_t n) {
  std::mt19937 rng(1234);
  std::normal_distribution<float> g(0.0f, 1.0f);
  const size_t people = std::max<size_t>(n / 20, 1);
  std::vector<std::vector<float>> centres(people, std::vector<float>(512));
  for (auto& c : centres)
    for (auto& v : c) v = g(rng);
  Embeddings e;
  for (size_t i = 0; i < n; ++i) {
    std::vector<float> f = centres[rng() % people];
    for (auto& v : f) v += 0.6f * g(rng);
    e.features.push_back(std::move(f));
    e.confidences.push_back(0.9f);
    FaceDetection d;
    d.box = {0, 0, 100, 120};
    d.score = 0.9f;
    e.detections.push_back(d);
    e.paths.push_back("photo_" + std::to_string(i / 4) + ".jpg");
  }
  return e;
}

double seconds_at_10k = 0;

void BM_ClusterFaces(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const Embeddings e = generate(n);
  size_t clusters = 0;
  double total = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();  // the process: every thread
    auto out = clustering::cluster_faces(0.55, e.features, e.confidences, e.detections, e.paths);
    cpu += double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out.ok()) state.SkipWithError(out.message().c_str());
    clusters = out->size();
    benchmark::DoNotOptimize(out);
  }
  const double per_run = total / double(state.iterations());
  if (n == 10000) seconds_at_10k = per_run;
  state.counters["clusters"] = double(clusters);
  // On a busy machine the wall time waits for cores; this is the work itself.
  state.counters["cpu_s_all_threads"] = cpu / double(state.iterations());
  if (n == 50000 && seconds_at_10k > 0) state.counters["ratio_vs_10k"] = per_run / seconds_at_10k;
}
BENCHMARK(BM_ClusterFaces)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

const std::string& detector_model() {
  static const std::string path = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "zorvik_bench_models").string();
    const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                            "/engine/src/common/inference/testing/make_test_models.py '" + dir + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return dir + "/face_detection.onnx";
  }();
  return path;
}

// 6000 x 4000: the astronaut photo enlarged when it is installed, else a ramp.
const Rgb8Image& photo_24mp() {
  static const Rgb8Image photo = [] {
    auto decoded = image_utils::open_image("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
    if (decoded.ok()) return image_utils::resize(to_rgb8(*decoded), 6000, 4000, image_utils::ResizeFilter::Triangle);
    Rgb8Image img{6000, 4000, std::vector<uint8_t>(size_t(6000) * 4000 * 3)};
    for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t(i * 31 % 251);
    return img;
  }();
  return photo;
}

void BM_DetectionPass24MP(benchmark::State& state) {
  auto session = model_registry::build_session_from_source("face_detection", detector_model(), "");
  if (!session.ok()) {
    state.SkipWithError(session.message().c_str());
    return;
  }
  SessionSlot slot(std::move(*session));
  const Rgb8Image& photo = photo_24mp();
  for (auto _ : state) {
    auto faces = detection::detect_faces_in_shared_image(slot, photo, photo.width, photo.height, 0.5f);
    benchmark::DoNotOptimize(faces);
  }
}
BENCHMARK(BM_DetectionPass24MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DetectionPreprocess24MP(benchmark::State& state) {
  const Rgb8Image& photo = photo_24mp();
  for (auto _ : state) {
    const auto g = detection::letterbox_geometry(photo.width, photo.height);
    auto tensor = detection::canvas_tensor(detection::letterbox_canvas(photo, g));
    benchmark::DoNotOptimize(tensor);
  }
}
BENCHMARK(BM_DetectionPreprocess24MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
