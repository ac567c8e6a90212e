// A preview session's analysis of a 2000 × 1333 photo with 1 and 20 faces.
// BM_SessionPrecompute runs the session precompute (106 points, face and
// hair parsing, skin map, body blemishes) and every face's entry (crop,
// blemish check, FaceMesh and both eyes' masks) on the small stand-in
// models, for faces given with their key points (detection is left out);
// it also times the stand-in models' own runs alone ("model_ms"), reports
// the rest ("without_models_ms") and the session's time over the bare runs. BM_FacePrecomputeWithoutModels
// builds the per-face products by hand: crops, class planes, eye masks and
// the face-protect mask (CPU twin). Peaks are per benchmark
// (bench/support/step_memory.hpp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "../support/step_memory.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "face_cluster/face_points.hpp"
#include "portrait_retouching/face_inference/facade.hpp"
#include "portrait_retouching/face_inference/face_cache.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"
#include "portrait_retouching/face_inference/session_precompute.hpp"
#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"

namespace {

using namespace zv;

constexpr uint32_t kWidth = 2000, kHeight = 1333;
// A photo of many faces: 20, or 2 in the smoke run (each face costs the same
// at any count).
const int kManyFaces = bench::smoke_or(20, 2);

// A parsing result with skin, brows, eyes, nose, lips and hair regions.
face_parsing_helper::FaceLabelMap labels() {
  face_parsing_helper::FaceLabelMap l(face_parsing_helper::kPlaneSize, 0);
  for (std::size_t y = 0; y < 512; ++y)
    for (std::size_t x = 0; x < 512; ++x) {
      uint8_t c = 0;
      if (y < 120) c = 17;
      else if (x > 110 && x < 400 && y < 460) c = 1;
      if (c == 1 && y > 200 && y < 215) c = x < 256 ? 2 : 3;
      if (c == 1 && y > 230 && y < 255 && (x % 128) > 40 && (x % 128) < 90) c = x < 256 ? 4 : 5;
      if (c == 1 && y > 280 && y < 330 && x > 230 && x < 280) c = 10;
      if (c == 1 && y > 360 && y < 400 && x > 200 && x < 310) c = y < 380 ? 12 : 13;
      l[y * 512 + x] = c;
    }
  return l;
}

std::vector<std::pair<float, float>> centres(int n) {
  std::vector<std::pair<float, float>> out;
  if (n == 1) return {{1000, 600}};
  for (int i = 0; i < n; ++i) out.push_back({180.0f + float(i % 5) * 400.0f, 200.0f + float(i / 5) * 310.0f});
  return out;
}

void BM_FacePrecomputeWithoutModels(benchmark::State& state) {
  const int n = int(state.range(0));
  const float side = n == 1 ? 500.0f : 160.0f;
  const Rgb8Image photo{kWidth, kHeight, std::vector<uint8_t>(std::size_t(kWidth) * kHeight * 3, 128)};
  const auto parsed = labels();
  std::size_t eye_bytes = 0;
  const bench::StepMemory memory;
  for (auto _ : state) {
    std::vector<bridge::FaceDetection> faces;
    std::vector<face_inference::FaceCacheEntry> entries;
    eye_bytes = 0;
    for (const auto& [cx, cy] : centres(n)) {
      bridge::FaceDetection face;
      face.box = {cx - side / 2, cy - side / 2, side, side};
      const float s = side / 300.0f;  // the map's face at roughly the box's size
      face.faceParsing = bridge::FaceParsingData{face_parsing_helper::labels_to_class_maps(parsed),
                                                 {s, 0, cx - 256 * s, 0, s, cy - 256 * s}};
      face_inference::FaceCacheEntry e = face_inference::build_face_entry(photo, face, {});
      const auto points = face_inference_testing::synthetic_face_points(cx, cy, side);
      e.eye_first = eye_segmentation::build_eye_masks(kWidth, kHeight, points, eye_segmentation::kEyeFirstContour,
                                                      eye_segmentation::kEyeFirstIris, 0.4f, true, 1.0f);
      e.eye_second = eye_segmentation::build_eye_masks(kWidth, kHeight, points, eye_segmentation::kEyeSecondContour,
                                                       eye_segmentation::kEyeSecondIris, 0.4f, true, 1.0f);
      eye_bytes += e.eye_mask_bytes();
      faces.push_back(std::move(face));
      entries.push_back(std::move(e));
    }
    benchmark::DoNotOptimize(mask_utils::face_protect_mask(faces, kWidth, kHeight));
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["faces"] = double(n);
  state.counters["eye_mask_KiB"] = double(eye_bytes) / 1024.0;
  memory.report(state);
}
BENCHMARK(BM_FacePrecomputeWithoutModels)->Arg(1)->Arg(kManyFaces)->Unit(benchmark::kMillisecond)->Apply(zv::bench::min_time<500>);

// The per-face and session models as the stand-in service serves them.
void load_stand_ins() {
  static const bool loaded = [] {
    for (const char* id : {"landmark_106", "face_parsing", "skin_seg", "face_mesh", "flaw_detection", "flaw_inpainting"})
      if (!api::load_model(id, inference_testing::model_path(std::string(id) + ".onnx"), "").ok()) std::abort();
    return true;
  }();
  (void)loaded;
}

// Skin-toned faces (the stand-in parser calls bright red skin) on a darker
// ground, without the saturated red the stand-in blemish model flags.
Rgb8Image portrait_photo(const std::vector<std::pair<float, float>>& at, float side) {
  Rgb8Image img{kWidth, kHeight, std::vector<uint8_t>(std::size_t(kWidth) * kHeight * 3)};
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = &img.data[(std::size_t(y) * kWidth + x) * 3];
      p[0] = uint8_t(60 + (x * 7 + y * 3) % 40), p[1] = uint8_t(50 + (x + y) % 30), p[2] = 45;
    }
  for (const auto& [cx, cy] : at)
    for (int y = int(cy - side / 2); y < int(cy + side / 2); ++y)
      for (int x = int(cx - side / 2); x < int(cx + side / 2); ++x) {
        if (x < 0 || y < 0 || x >= int(kWidth) || y >= int(kHeight)) continue;
        uint8_t* p = &img.data[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
        p[0] = uint8_t(190 + (x + y) % 25), p[1] = 150, p[2] = 130;
      }
  return img;
}

// A face box with the five key points of an upright face inside it.
bridge::FaceDetection face_at(float cx, float cy, float side) {
  bridge::FaceDetection f;
  f.box = {cx - side / 2, cy - side / 2, side, side};
  const float s = side / 100.0f;
  f.landmarks = face_cluster::landmark_from_five({{{cx - 18 * s, cy - 10 * s},
                                                   {cx + 18 * s, cy - 10 * s},
                                                   {cx, cy + 5 * s},
                                                   {cx - 14 * s, cy + 22 * s},
                                                   {cx + 14 * s, cy + 22 * s}}});
  f.score = 0.9f;
  return f;
}

// Time of `runs` runs of a stand-in on a zero input of `shape`.
double model_seconds(const char* id, const std::vector<int64_t>& shape, int runs) {
  if (runs == 0) return 0;
  auto handle = model_registry::get_model_handle(id);
  if (!handle || !handle->slot) std::abort();
  std::size_t n = 1;
  for (int64_t d : shape) n *= std::size_t(d);
  const FloatTensor zeros{shape, std::vector<float>(n, 0.0f)};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    auto guard = handle->slot->lock();
    if (!guard.session().run_f32({zeros}).ok()) std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SessionPrecompute(benchmark::State& state) {
  load_stand_ins();
  const int n = int(state.range(0));
  const float side = n == 1 ? 500.0f : 160.0f;
  const auto at = centres(n);
  const Rgb8Image photo = portrait_photo(at, side);
  std::vector<bridge::FaceDetection> given;
  for (const auto& [cx, cy] : at) given.push_back(face_at(cx, cy, side));
  const face_inference::PrecomputeModels models = face_inference::PrecomputeModels::from_registry();
  const face_inference::OtherAnalyses steps = face_inference::OtherAnalyses::installed();
  std::size_t parsed = 0, meshed = 0;
  double seconds = 0;
  const bench::StepMemory memory;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<bridge::FaceDetection> faces = given;
    auto pre = face_inference::precompute_session_inference(models, photo, faces, params::InferenceNeeds::every(), steps);
    if (!pre.ok() || !pre->skin_seg) {
      state.SkipWithError("precompute failed");
      return;
    }
    std::vector<face_inference::FaceCacheEntry> entries;
    for (const auto& face : faces) entries.push_back(face_inference::build_face_entry(photo, face, steps));
    parsed = meshed = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      parsed += faces[i].faceParsing.has_value();
      meshed += entries[i].eye_first.has_value();
    }
    benchmark::DoNotOptimize(entries.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  memory.report(state);
  // The models' own share: per face 106 points, face and hair parsing,
  // FaceMesh and the crop's blemish detection; per photo the skin map
  // (longer side 800) and the photo's blemish detection.
  const auto skin = facade::skin_input_size(kWidth, kHeight);
  const double model = model_seconds("landmark_106", {1, 3, 192, 192}, n) +
                       model_seconds("face_parsing", {1, 3, 512, 512}, 2 * n) +
                       model_seconds("face_mesh", {1, 256, 256, 3}, n) +
                       model_seconds("flaw_detection", {1, 3, 768, 768}, n + 1) +
                       model_seconds("skin_seg", {int64_t(skin.height), int64_t(skin.width), 3}, 1);
  state.counters["faces"] = double(n);
  state.counters["parsed"] = double(parsed);
  state.counters["with_eyes"] = double(meshed);
  state.counters["model_ms"] = model * 1000.0;
  state.counters["without_models_ms"] = (seconds / double(state.iterations()) - model) * 1000.0;
  // The anchor is the same stand-ins run bare on inputs of the same shapes.
  if (model > 0) state.counters["session/models"] = seconds / double(state.iterations()) / model;
}
BENCHMARK(BM_SessionPrecompute)->Arg(1)->Arg(kManyFaces)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv,
                                                {{"session/models", "session precompute / its model runs alone"}},
                                                "none is set for the precompute; its time without the models and "
                                                "its peak memory are the figures asked for");
}
