// Face analysis figures: label-propagation clustering of generated 512-value
// embeddings at 1,000 / 10,000 / 50,000 faces (the "ratio" counter of the
// 50k run is its time over the 10k run's; the similarity graph is all pairs,
// so expect about 25); at 10,000 faces the clustering's similarity graph
// alone and, as the anchor, a blocked numpy graph of the same embeddings
// (same threshold, same links) run by /usr/bin/python3 with OpenBLAS where
// it is installed, timed inside the script; and one detection pass on a
// 24-megapixel photo with the small stand-in detector, next to the same pass
// without the model run (letterbox, tensor) so the model's share is visible.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "face_cluster/clustering.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/neighbour_rows.hpp"
#include "../support/stand_in_models.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/process_cpus.hpp"
#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"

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

constexpr double kThreshold = 0.55;
constexpr int kGraphRuns = 3;
// The faces of the three clustering runs; the middle one is the anchors'.
const int kFewFaces = zv::bench::smoke_or(1000, 100);
const int kFaces = zv::bench::smoke_or(10000, 500);
const int kManyFaces = zv::bench::smoke_or(50000, 1000);
double seconds_at_10k = 0;

void BM_ClusterFaces(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const Embeddings e = generate(n);
  size_t clusters = 0;
  double total = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();  // the process: every thread
    auto out = clustering::cluster_faces(kThreshold, e.features, e.confidences, e.detections, e.paths);
    cpu += double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out.ok()) state.SkipWithError(out.message().c_str());
    clusters = out->size();
    benchmark::DoNotOptimize(out);
  }
  const double per_run = total / double(state.iterations());
  if (n == size_t(kFaces)) seconds_at_10k = per_run;
  state.counters["clusters"] = double(clusters);
  // On a busy machine the wall time waits for cores; this is the work itself.
  state.counters["cpu_s_all_threads"] = cpu / double(state.iterations());
  if (n == size_t(kManyFaces) && seconds_at_10k > 0) state.counters["ratio_vs_10k"] = per_run / seconds_at_10k;
}
BENCHMARK(BM_ClusterFaces)->Arg(kFewFaces)->Arg(kFaces)->Arg(kManyFaces)->Unit(benchmark::kMillisecond)->Iterations(1);

// The clustering's similarity graph alone, as the anchor below builds it.
void BM_NeighbourGraph(benchmark::State& state) {
  const Embeddings e = generate(size_t(state.range(0)));
  size_t links = 0;
  for (auto _ : state) {
    const Adjacency graph = clustering::neighbour_lists(e.features, kThreshold);
    links = 0;
    for (const auto& row : graph) links += row.size();
    links /= 2;
    benchmark::DoNotOptimize(graph);
  }
  state.counters["links"] = double(links);
}
BENCHMARK(BM_NeighbourGraph)->Arg(kFaces)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(kGraphRuns))->UseRealTime();

// The same embeddings written as rows of float32 for the numpy script.
std::string embeddings_file(const Embeddings& e) {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/face_analysis";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/embeddings_" + std::to_string(e.features.size()) + ".f32";
  std::ofstream out(path, std::ios::binary);
  for (const auto& f : e.features) out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size() * 4));
  return path;
}

void BM_NumpyCosineGraph(benchmark::State& state) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) {
    state.SkipWithError("skipped: anchor /usr/bin/python3 is not installed");
    return;
  }
  const Embeddings e = generate(size_t(state.range(0)));
  const std::string features = embeddings_file(e);
  // Debian's OpenBLAS is picked for the script alone: the machine's default
  // BLAS may be the reference one, which no one would time a graph with.
  const char* openblas = "/usr/lib/x86_64-linux-gnu/openblas-pthread";
  std::vector<std::string> env;
  if (std::filesystem::exists(std::string(openblas) + "/libblas.so.3"))
    env.push_back(std::string("LD_LIBRARY_PATH=") + openblas);
  char threshold[32];
  std::snprintf(threshold, sizeof threshold, "%.17g", kThreshold);
  const std::vector<std::string> argv = {python, ZV_SOURCE_DIR "/bench/face_analysis/cosine_graph_anchor.py", features,
                                         std::to_string(e.features.size()), std::to_string(e.features.front().size()),
                                         threshold, std::to_string(kGraphRuns)};
  double graph_s = 0, links = 0;
  int timed = 0;
  std::string blas;
  for (auto _ : state) {
    const zv::bench::ProgramRun run = zv::bench::run_program(argv, features + ".out", env);
    if (!zv::bench::numpy_anchor_ran(state, run)) return;
    std::istringstream lines(run.output);
    for (std::string key; lines >> key;) {
      if (key == "graph_s") {
        double s = 0;
        lines >> s;
        graph_s += s;
        ++timed;
      } else if (key == "links") {
        lines >> links;
      } else if (key == "blas") {
        lines >> blas;
      } else {
        std::getline(lines, key);
      }
    }
  }
  std::filesystem::remove(features);
  std::filesystem::remove(features + ".out");
  if (timed == 0) {
    state.SkipWithError("anchor printed no time");
    return;
  }
  state.counters["graph_s"] = graph_s / timed;
  state.counters["links"] = links;
  state.SetLabel("BLAS " + std::filesystem::path(blas).filename().string());
}
BENCHMARK(BM_NumpyCosineGraph)->Arg(kFaces)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

std::string detector_model() { return zv::bench::stand_in_models_dir() + "/face_detection.onnx"; }

// The camera-like fixture's pixels.
const Rgb8Image& photo_24mp() {
  static const Rgb8Image photo = zv::bench::camera_like_pixels(zv::bench::fixture_width(), zv::bench::fixture_height());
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
BENCHMARK(BM_DetectionPass24MP)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<2000>);

void BM_DetectionPreprocess24MP(benchmark::State& state) {
  const Rgb8Image& photo = photo_24mp();
  for (auto _ : state) {
    const auto g = detection::letterbox_geometry(photo.width, photo.height);
    auto tensor = detection::canvas_tensor(detection::letterbox_canvas(photo, g));
    benchmark::DoNotOptimize(tensor);
  }
}
BENCHMARK(BM_DetectionPreprocess24MP)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<2000>);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    const std::string faces = "/" + std::to_string(kFaces);
    const double numpy_s = reporter.counter("BM_NumpyCosineGraph" + faces, "graph_s");
    const auto over_numpy = [&](const std::string& run) {
      const zv::bench::RunFigures* f = reporter.find(run);
      return f && numpy_s > 0 ? f->realSeconds / numpy_s : NAN;
    };
    std::printf("\n10,000 faces, over the numpy graph of the same embeddings (its time inside the script):\n");
    zv::bench::print_ratio("clustering (graph, propagation, clusters) / numpy graph",
                           over_numpy("BM_ClusterFaces" + faces));
    zv::bench::print_ratio("similarity graph alone / numpy graph", over_numpy("BM_NeighbourGraph" + faces));
    const double ours = reporter.counter("BM_NeighbourGraph" + faces, "links");
    const double theirs = reporter.counter("BM_NumpyCosineGraph" + faces, "links");
    if (!std::isnan(ours) && !std::isnan(theirs)) std::printf("links: ours %.0f, numpy %.0f\n", ours, theirs);
    // The goal: 10,000 faces clustered in under a second on the machine's
    // cores; a run held to two of them (of more) prints it unjudged.
    const double tenThousand = seconds_at_10k > 0 ? seconds_at_10k / 1.0 : NAN;
    const int here = int(zv::bench::start_cpus().size()), machine = int(std::thread::hardware_concurrency());
    if (here <= 2 && machine > 2)
      zv::bench::print_goal_not_judged("clustering 10,000 faces, seconds / 1 s", tenThousand, 1, true,
                                       "the goal is for the machine's cores; the run had " + std::to_string(here) +
                                           " of " + std::to_string(machine));
    else
      zv::bench::print_goal("clustering 10,000 faces, seconds / 1 s", tenThousand, 1);
    // Growth: all pairs would give 25, N log N about 5.9.
    zv::bench::print_ratio("clustering 50,000 faces / 10,000 (information: N log N gives 5.9, all pairs 25)",
                           reporter.counter("BM_ClusterFaces/" + std::to_string(kManyFaces), "ratio_vs_10k"));
  });
}
