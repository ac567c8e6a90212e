// A group-photo import of twenty 24-megapixel JPEGs with 30 stand-in faces
// each (red squares to the stand-in detector): the import batch on its pool
// with its per-face stages, against TurboJPEG decoding the same photos and
// the same models run face after face in one serial loop, in the same run.
// The process is held to 2 and then to 8 processors. Counters: both wall
// times and their ratio (goal: at most 0.5 on 8 processors, at most 1.1 on
// 2), the stage milliseconds summed from the photos' perf lines, and the
// peak resident memory against the batch's planned decode budget.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../support/stand_in_models.hpp"
#include "../support/face_stage_chain.hpp"
#include "../support/reported_run.hpp"
#include "../support/held_goals.hpp"
#include "../support/process_cpus.hpp"
#include "../support/red_square_photos.hpp"
#include "../support/smoke.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log_capture.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/preprocess_budget.hpp"
#include "face_cluster/recognition.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"
#include "optimal_group_photo/head_pose.hpp"
#include "optimal_group_photo/import_batch.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"

namespace {

using namespace zv;
using namespace zv::optimal_group_photo;

// The smoke run: two photos of one row of six faces.
const uint32_t kWidth = 6000, kHeight = zv::bench::smoke_or(4000u, 600u);
const size_t kPhotos = zv::bench::smoke_or<size_t>(20, 2), kFaces = zv::bench::smoke_or<size_t>(30, 6);

std::vector<std::string> write_photos() {
  return zv::bench::red_square_photos("import_batch", "group", kWidth, kHeight, kPhotos, kFaces, [](size_t k, size_t i) {
    return zv::bench::RedSquare{300 + uint32_t(i % 6) * 900 + uint32_t(k), 300 + uint32_t(i / 6) * 700, 220};
  });
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// TurboJPEG decode, then detection and every per-face model, one after another.
size_t serial_anchor(const std::vector<std::string>& paths) {
  const zv::bench::FaceStageModels models = zv::bench::face_stage_models();
  const ModelHandle& detector = models.detector;
  tjhandle tj = tjInitDecompress();
  size_t kept = 0;
  for (const std::string& path : paths) {
    const std::vector<uint8_t> bytes = read_file(path);
    Rgb8Image photo{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
    if (tjDecompress2(tj, bytes.data(), bytes.size(), photo.data.data(), int(kWidth), 0, int(kHeight), TJPF_RGB, 0))
      std::abort();
    auto faces = face_cluster::detection::detect_faces_in_shared_image(*detector.slot, photo, kWidth, kHeight, 0.4f);
    if (!faces.ok()) continue;
    for (size_t i = 0; i < faces->size(); ++i) {
      if (zv::bench::run_face_stages(models, photo, (*faces)[i], uint32_t(i), path, 0.4f, 0.9f)) ++kept;
    }
  }
  tjDestroy(tj);
  return kept;
}

// The value after "<key>=" in a perf line; 0 when absent.
double field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  return at == std::string::npos ? 0 : std::atof(line.c_str() + at + key.size() + 2);
}

double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void BM_ImportBatch20x24MP30Faces(benchmark::State& state) {
  zv::bench::load_face_import_models();
  const std::vector<std::string> paths = write_photos();
  std::vector<bridge::OgpImportPipelineImageInput> inputs;
  for (const auto& p : paths) {
    bridge::OgpImportPipelineImageInput in;
    in.path = p;
    in.sourceWidth = kWidth;
    in.sourceHeight = kHeight;
    inputs.push_back(in);
  }
  zv::bench::hold_process_to(int(state.range(0)));
  double batch = 0, anchor = 0;
  size_t kept_anchor = 0, kept = 0;
  const char* stages[] = {"decode", "detect", "crop_wall", "refine", "prep_sum", "embed", "lm106", "eye"};
  std::map<std::string, double> stage_ms;
  for (auto _ : state) {
    log::testing::ScopedCapture capture;
    auto start = std::chrono::steady_clock::now();
    const Status s = run_import_batch(inputs, 0.9f, true, 0.4f, {});
    batch += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!s.ok()) state.SkipWithError(s.message().c_str());
    for (const auto& r : capture.records()) {
      if (r.message.rfind("[ogp 导入][perf] group_", 0) != 0) continue;
      kept += size_t(field(r.message, "kept"));
      for (const char* k : stages) stage_ms[k] += field(r.message, k);
    }
    (void)import_pipeline_result().take();
    start = std::chrono::steady_clock::now();
    kept_anchor = serial_anchor(paths);
    anchor += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double runs = double(state.iterations());
  // The batch keeps the faces the serial calls keep.
  if (double(kept) / runs != double(kept_anchor)) {
    state.SkipWithError(("the batch kept " + std::to_string(double(kept) / runs) + " faces, the serial calls " +
                         std::to_string(kept_anchor)).c_str());
    return;
  }
  state.counters["cpus"] = double(state.range(0));
  state.counters["batch_s"] = batch / runs;
  state.counters["anchor_s"] = anchor / runs;
  state.counters["ratio"] = batch / anchor;
  state.counters["kept"] = double(kept) / runs;
  state.counters["kept_anchor"] = double(kept_anchor);
  for (const char* k : stages) state.counters[std::string(k) + "_ms"] = stage_ms[k] / runs;
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.counters["planned_budget_mib"] =
      double(face_cluster::preprocess_budget::plan_parallel_decode().budget_bytes) / 1048576.0;
}
BENCHMARK(BM_ImportBatch20x24MP30Faces)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_held_goals(reporter, "BM_ImportBatch20x24MP30Faces", "ratio",
                                "import batch / decode and models in one serial loop", {{2, 1.1}, {8, 0.5}});
  });
}
