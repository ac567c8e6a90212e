// Memory of the group photo's exports at full size, as operations 68
// (the timeline composed into a JPEG), 74 (the material pack) and 9 (the
// caches emptied) run them on one job thread:
// - the JPEG export of 24 direct replacements, taken from 4 sibling shots
//   of the photo's size, at 24 and 54 MP; goal: peak ≤ 4 RGB frames of the
//   photo (width × height × 3) whatever the thread count (run it pinned with
//   taskset too);
// - the same export with 16 expression edits at 24 MP (stand-in expression
//   models), then operation 9; goal: memory held after it ≤ 1 frame;
// - for the record, 24 smart replacements with the identity stage (stand-in
//   models: the detector finds no face on the stand-in result, so the stage
//   stops after its search), the same without the identity stage, and a
//   step of 24 that mixes 12 expression edits with 12 direct replacements,
//   all at 24 MP;
// - the material pack of the 24 replacements at 24 MP beside the JPEG
//   export of the same photo in the same run; goal: ≤ 2 × its time.
// "frames" counts the step's rise of the peak resident memory over the
// resident memory at its start, in frames; each goal is printed as a
// counter "goal_…_met" (1 met, 0 not). "in_use_at_peak_MiB" beside
// "sampled_peak_MiB" tells a peak the export held from one the allocator
// kept (MemorySampler). The engine is started as the application starts it
// (glibc's arenas and mapping thresholds as there), but this program
// allocates through glibc while the application links jemalloc with its own
// settings (host/program_allocator.cpp): for the application's figure run
// it with LD_PRELOAD=libjemalloc.so.2 and MALLOC_CONF set to those.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/textured_photo.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "../support/memory_sampler.hpp"
#include "../support/step_memory.hpp"
#include "api/engine_exports.hpp"
#include "common/inference/model_loader.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/system/working_set.hpp"
#include "optimal_group_photo/composition_cache_ops.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/fusion_timeline_ops.hpp"
#include "optimal_group_photo/material_pack_export.hpp"

namespace {

using namespace zv;
using zv::bench::MemorySampler;
using namespace zv::optimal_group_photo;
namespace ft = zv::optimal_group_photo::fast_fusion::face_testing;

std::string bench_dir() { return zv::bench::bench_folder("export_memory"); }

// A textured picture (gradients and grain, so the JPEG is photo-sized).
std::string shot(uint32_t w, uint32_t h, uint32_t seed) {
  const std::string path =
      bench_dir() + "/shot" + std::to_string(seed) + "_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg";
  if (std::filesystem::exists(path)) return path;
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(std::size_t(y) * w + x) * 3];
      const uint32_t n = (x * 2654435761u) ^ (y * 40503u) ^ (seed * 97u);
      p[0] = uint8_t(60 + x * 120 / w + (n & 15) + seed * 3);
      p[1] = uint8_t(50 + y * 110 / h + ((n >> 4) & 15));
      p[2] = uint8_t(70 + ((x + y) * 60) / (w + h) + ((n >> 8) & 15));
    }
  zv::bench::write_photo_jpeg(img, path);
  return path;
}

bridge::FaceDetection face_at(float cx, float cy, float scale) {
  return ft::face_record_of(ft::synthetic_face(cx - 256, cy - 256, scale));
}

// `count` faces on a 6 × 4 grid; mode 1 takes them from 4 sibling shots,
// mode 2 edits the photo's own faces, mode 0 replaces them smartly with
// the identity stage, mode 4 without it, mode 3 edits every other face and
// takes the rest.
std::vector<bridge::OgpReplaceOp> faces(uint32_t w, uint32_t h, int count, int32_t step_mode) {
  std::vector<bridge::OgpReplaceOp> ops;
  const float cell_w = float(w) / 6, cell_h = float(h) / 4;
  const float scale = std::min(cell_w, cell_h) / 600.0f;
  for (int i = 0; i < count; ++i) {
    const int32_t mode = step_mode == 3 ? (i % 2 ? 2 : 1) : step_mode == 4 ? 0 : step_mode;
    bridge::OgpReplaceOp op;
    op.identityEnhance = step_mode == 0;
    op.targetFace = face_at(cell_w * (float(i % 6) + 0.5f), cell_h * (float(i / 6 % 4) + 0.5f), scale);
    op.donorImagePath = shot(w, h, 1 + uint32_t(i % 4));
    op.donorFace = op.targetFace;
    op.fusionMode = mode;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    op.expressionWeight = 1.0f;
    if (mode == 2) {
      op.expressionControls.emplace();
      op.expressionControls->smile = 0.6f;
      op.expressionControls->blink = 0.2f * float(i % 3);
    }
    ops.push_back(op);
  }
  return ops;
}

double seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bridge::ProgressSink<bridge::ClusterProgress> no_sink() { return bridge::ProgressSink<bridge::ClusterProgress>(bridge::StreamSink(0)); }

// The written photo must be whole and of the photo's size.
bool written_whole(benchmark::State& state, const std::string& path, uint32_t w, uint32_t h) {
  auto size = image_utils::image_dimensions(path);
  if (size && size->first == w && size->second == h) return true;
  state.SkipWithError(("export " + path + " is missing or of another size").c_str());
  return false;
}

double frames_of(const benchmark::State& state, uint64_t pixels) {
  return state.counters.at("step_MiB") * 1024.0 * 1024.0 / (double(pixels) * 3);
}

double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void load_expression_models() {
  static const bool loaded = [] {
    const std::filesystem::path dir = bench_dir() + "/live_portrait";
    std::filesystem::create_directories(dir);
    const std::filesystem::path models = inference_testing::models_dir();
    for (const char* f : {"appearance_feature_extractor.onnx", "motion_extractor.onnx", "generator_fix_grid.onnx",
                          "stitching.onnx", "stitching_eye.onnx", "stitching_lip.onnx", "landmark.onnx"})
      std::filesystem::copy_file(models / "live_portrait" / f, dir / f,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* id : {"face_detection", "landmark_106"})
      if (!model_registry::load_model(id, inference_testing::model_path(std::string(id) + ".onnx"), "").ok())
        return false;
    return api::load_model("live_portrait", (dir / "appearance_feature_extractor.onnx").string(), "").ok();
  }();
  if (!loaded) std::abort();
}

// A face count: two in the smoke run, where a face costs about the same at
// any photo size (each mode still edits or takes both kinds it mixes).
int faces_of(int full) { return zv::bench::smoke_or(full, 2); }

// Arguments: width, height, faces, fusion mode.
void BM_JpegExport(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const int32_t mode = int32_t(state.range(3));
  if (mode != 1) load_expression_models();
  const std::string path = shot(w, h, 0);
  bridge::OgpFusionComposeStep step;
  step.replaceOps = faces(w, h, int(state.range(2)), mode);
  const std::string out = bench_dir() + "/export.jpg";
  double took = 0;
  std::optional<zv::bench::StepMemory> memory;
  double before_mib = 0;
  for (auto _ : state) {
    clear_composition_caches();
    system::trim_working_set();
    before_mib = resident_mib();
    memory.emplace();
    MemorySampler sampler;
    took += seconds([&] {
      if (!compose_fusion_timeline_export_to_jpeg(path, {step}, out, 0, 92, no_sink()).ok()) std::abort();
    });
    memory->report(state);
    sampler.report(state);
  }
  if (!written_whole(state, out, w, h)) return;
  const uint64_t pixels = uint64_t(w) * h;
  const double frames = frames_of(state, pixels);
  state.counters["export_s"] = took / double(state.iterations());
  state.counters["frames"] = frames;
  state.counters["goal_peak_le_4_frames_met"] = frames <= 4.0 ? 1 : 0;
  // What operation 9 and the engine's trim leave of it.
  const double held_before_op9 = resident_mib() - before_mib;
  clear_composition_caches();
  system::trim_working_set();
  const double held = resident_mib() - before_mib;
  state.counters["held_before_op9_MiB"] = held_before_op9;
  state.counters["held_after_op9_MiB"] = held;
  state.counters["held_after_op9_frames"] = held * 1024.0 * 1024.0 / (double(pixels) * 3);
  state.counters["goal_held_after_op9_le_1_frame_met"] = held * 1024.0 * 1024.0 <= double(pixels) * 3 ? 1 : 0;
}
BENCHMARK(BM_JpegExport)
    ->ArgNames({"w", "h", "faces", "mode"})
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400), faces_of(24), 1})
    ->Args({zv::bench::smoke_or(9000, 900), zv::bench::smoke_or(6000, 600), faces_of(24), 1})
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400), faces_of(16), 2})
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400), faces_of(24), 0})
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400), faces_of(24), 3})
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400), faces_of(24), 4})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_MaterialPackBesideJpegExport(benchmark::State& state) {
  const uint32_t w = zv::bench::smoke_or(6000u, 600u), h = zv::bench::smoke_or(4000u, 400u);
  const std::string path = shot(w, h, 0);
  const auto ops = faces(w, h, faces_of(24), 1);
  bridge::OgpFusionComposeStep step;
  step.replaceOps = ops;
  const std::vector<std::string> names(ops.size());
  double pack = 0, jpeg = 0;
  std::optional<zv::bench::StepMemory> memory;
  for (auto _ : state) {
    memory.emplace();
    pack += seconds([&] {
      std::filesystem::remove_all(bench_dir() + "/pack");
      if (!export_material_pack(path, ops, names, bench_dir() + "/pack", 0, 0, 0, {}, [](double) {}).ok())
        std::abort();
    });
    memory->report(state);
    jpeg += seconds([&] {
      if (!compose_fusion_timeline_export_to_jpeg(path, {step}, bench_dir() + "/pack.jpg", 0, 92, no_sink()).ok())
        std::abort();
    });
  }
  if (!written_whole(state, bench_dir() + "/pack.jpg", w, h)) return;
  // The base, and per face its layer and its donor face.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(bench_dir() + "/pack")) files += entry.is_regular_file();
  if (files != 1 + 2 * ops.size()) {
    state.SkipWithError(("the pack holds " + std::to_string(files) + " files").c_str());
    return;
  }
  const double n = double(state.iterations());
  state.counters["pack_s"] = pack / n;
  state.counters["jpeg_export_s"] = jpeg / n;
  state.counters["ratio"] = pack / jpeg;
  state.counters["pack_frames"] = frames_of(state, uint64_t(w) * h);
  state.counters["goal_pack_le_2x_jpeg_met"] = pack <= 2 * jpeg ? 1 : 0;
}
BENCHMARK(BM_MaterialPackBesideJpegExport)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // As the application starts the engine (the allocator's set-up included).
  engine_init_host_api(nullptr);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_marked_goals(reporter, "goal_peak_le_4_frames_met", "frames", "peak memory in RGB frames", 4);
    zv::bench::print_marked_goals(reporter, "goal_held_after_op9_le_1_frame_met", "held_after_op9_frames",
                                  "held after operation 9, in RGB frames", 1);
    zv::bench::print_marked_goals(reporter, "goal_pack_le_2x_jpeg_met", "ratio", "material pack / JPEG export", 2);
  });
}
