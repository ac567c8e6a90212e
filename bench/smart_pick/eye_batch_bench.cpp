// Operation 21 over 48 camera-like group photos (3000 × 2000 JPEG, 20 face
// boxes each, blue and red faces) with the small stand-in models, on 1, 2
// and 8 workers of the data-parallel pool: photos per second and the peak
// resident memory of each run. Goal: 8 workers at least 3× one worker, with
// a peak at most twice one worker's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "eye_detection/eye_batch.hpp"
#include "../support/process_cpus.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/step_memory.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/smoke.hpp"

namespace {

// Writes JPEGs with known face boxes, runs the batch over them at each worker count, and turns the
// runs' counters into speed and memory ratios. main asks for the photos before the first
// benchmark, so writing them falls in no timing, and the benchmark reads the same cached list.
// Models and photos are prepared once per process in function-local statics. The worker count is
// process-wide state, which a run sets before its loop and puts to 0 after it.
const int kPhotos = zv::bench::smoke_or(48, 4);
const uint32_t kWidth = zv::bench::smoke_or(3000u, 750u), kHeight = zv::bench::smoke_or(2000u, 500u);
// Five columns by four rows make 20 faces. The benchmark's check compares with a literal 20, so
// the two must change together.
constexpr int kColumns = 5, kRows = 4;

std::string tmp_dir() {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/eye_batch_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// The static keeps the first outcome, a failure included: later calls neither run Python nor build
// sessions again. All worker counts therefore use the same sessions.
bool load_models() {
  static const bool ok = [] {
    const std::string dir = tmp_dir() + "/models";
    std::filesystem::create_directories(dir);
    const std::string cmd = "/usr/bin/python3 " + std::string(ZV_SOURCE_DIR) +
                            "/engine/src/common/inference/testing/make_test_models.py '" + dir + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    const std::pair<const char*, zv::ModelKind> models[] = {{"eye_classifier", zv::ModelKind::EyeClassifier},
                                                            {"face_mesh", zv::ModelKind::FaceMesh}};
    // run_eye_batch is handed no model, so both have to be registered under their ids before it is
    // called.
    for (const auto& [id, kind] : models) {
      auto session = zv::model_registry::build_session_from_source(id, dir + "/" + id + ".onnx", "");
      if (!session.ok()) return false;
      zv::model_registry::register_model_handle(
          id, zv::slot_handle(kind, std::make_shared<zv::SessionSlot>(std::move(*session))));
    }
    return true;
  }();
  return ok;
}

// Centres a box of half the cell's size in cell k, counted row by row. At 3000 × 2000 a cell is
// 600 × 500, so k = 7 (column 2, row 1) gives x = 1350, y = 625 and a box of 300 × 250.
zv::bridge::FaceBox face_box(int k) {
  const float cell_w = float(kWidth) / kColumns, cell_h = float(kHeight) / kRows;
  return {float(k % kColumns) * cell_w + cell_w / 4, float(k / kColumns) * cell_h + cell_h / 4, cell_w / 2,
          cell_h / 2};
}

// The camera-like scene with 20 faces, every other one blue (closed eyes),
// written once per size and kept.
std::vector<zv::bridge::OgpEyeBatchInput> group_photos() {
  static const std::vector<zv::bridge::OgpEyeBatchInput> inputs = [] {
    std::vector<zv::bridge::OgpEyeBatchInput> out;
    std::vector<zv::bridge::FaceBox> boxes;
    for (int k = 0; k < kColumns * kRows; ++k) boxes.push_back(face_box(k));
    std::optional<zv::Rgb8Image> scene;
    for (int i = 0; i < kPhotos; ++i) {
      // The width in the name keeps the smoke run's photos apart from the full-size ones. A file
      // already there is used as it is, so a change to the scene or the painting shows only once
      // the old files are deleted.
      const std::string p = tmp_dir() + "/camera_group_" + std::to_string(kWidth) + "_" + std::to_string(i) + ".jpg";
      if (!std::filesystem::exists(p)) {
        // The scene is made only if some photo is missing, then copied for each one, so one
        // photo's faces never show in the next.
        if (!scene) scene = zv::bench::camera_like_pixels(kWidth, kHeight);
        zv::Rgb8Image img = *scene;
        for (int k = 0; k < kColumns * kRows; ++k) {
          const zv::bridge::FaceBox b = face_box(k);
          // Adding i shifts the pattern from photo to photo: face 0 is blue in photo 0 and red in
          // photo 1. Each photo still has ten of either colour.
          const bool blue = (k + i) % 2 == 0;
          // The edges are cut to whole pixels and the far edge is excluded. In the smoke run the
          // first box spans 31.25 to 93.75 in y, which paints rows 31 to 92.
          for (uint32_t y = uint32_t(b.y); y < uint32_t(b.y + b.height); ++y)
            for (uint32_t x = uint32_t(b.x); x < uint32_t(b.x + b.width); ++x) {
              uint8_t* px = &img.data[(size_t(y) * kWidth + x) * 3];
              px[0] = blue ? 0 : 255;
              px[1] = 0;
              px[2] = blue ? 255 : 0;
            }
        }
        zv::bench::write_camera_jpeg(p, img);
      }
      out.push_back({p, boxes});
    }
    return out;
  }();
  return inputs;
}

void BM_Op21_GroupPhotos(benchmark::State& state) {
  if (!load_models()) {
    state.SkipWithError("stand-in models could not be built");
    return;
  }
  const auto inputs = group_photos();
  zv::set_parallel_threads(int(state.range(0)));
  // Taken after the models and photos are ready, so that preparing them is not part of the
  // measured step.
  const zv::bench::StepMemory memory;
  bool failed = false;
  for (auto _ : state) {
    // Port 0 without a posting function: the records are dropped.
    const auto outputs = zv::eye_detection::run_eye_batch(inputs, zv::bridge::StreamSink(0), 0.9f);
    // One bad photo in any round marks the whole run as failed, because a batch that stops early
    // on errors would look fast. The run is skipped with an error only after the loop, once the
    // worker count is back at 0.
    for (const auto& o : outputs) failed = failed || o.error.has_value() || o.faceClosedEyes.size() != 20;
  }
  memory.report(state);
  zv::set_parallel_threads(0);
  if (failed) state.SkipWithError("a photo failed");
  // A rate counter is divided by the elapsed time: 48 photos over 2 rounds in 12 s would give 8
  // photos per second.
  state.counters["photos_per_s"] = benchmark::Counter(double(kPhotos) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(state.range(0)) + " workers");
}

}  // namespace

// Real time is needed because the library's CPU time covers the calling thread by default, not the
// pool's workers.
BENCHMARK(BM_Op21_GroupPhotos)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(2));
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::uintmax_t bytes = 0;
  for (const auto& input : group_photos()) bytes += std::filesystem::file_size(input.path);
  std::printf("fixture: %d camera-like group photos of %ux%u, %ju bytes on average\n", kPhotos, kWidth, kHeight,
              bytes / std::uintmax_t(kPhotos));
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These names repeat the benchmark's function name and argument. Renaming it or dropping Arg(1)
  // or Arg(8) leaves the ratios without their figures.
  const std::string one = "BM_Op21_GroupPhotos/1", eight = "BM_Op21_GroupPhotos/8";
  std::printf("\n8 workers over 1 (goal: speed at least 3, peak memory at most 2):\n");
  // Eight workers speed up only where eight processors run them.
  const double speed = reporter.counterRatio(eight, "photos_per_s", one, "photos_per_s");
  const int processors = int(zv::bench::start_cpus().size());
  if (processors < 8)
    zv::bench::print_goal_not_judged("8 workers over 1, photos per second", speed, 3, false,
                                     "the run had " + std::to_string(processors) + " processors, not 8");
  else
    zv::bench::print_goal("8 workers over 1, photos per second", speed, 3, false);
  // Judged on any number of processors, unlike the speed.
  zv::bench::print_goal("8 workers over 1, peak resident memory",
                        reporter.counterRatio(eight, "peak_MiB", one, "peak_MiB"), 2);
  benchmark::Shutdown();
  return 0;
}
