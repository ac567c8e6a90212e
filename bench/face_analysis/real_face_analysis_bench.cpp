// One real face's analyses on the models the set-up makes from real
// weights: 106 points, face parsing, eye state (the face mesh and the eye
// classifier on each eye) and face quality, through the engine's own calls
// for them (alignment, tensors, the guarded runs, decoding), against the
// anchor in the same run and iteration: the bare runtime running the same
// made models on the same crops, prepared beforehand and untimed, as many
// runs as the engine makes, on the engine's threads and with its sessions'
// allocation choice (no CPU arena where the engine runs without). Goal: at
// most 1.3 times the anchor. Then the whole group-photo import (detection
// in tiles, crops, quality gate, embeddings, 106 points, eye state) of a
// 24-megapixel class photo of 88 faces about 100 px wide, in ms per face:
// scripts/bench runs it on every core and on two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/bare_onnx.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "common/image/crops/face_crop_1024.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "eye_detection/eye_verdict.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_align.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/landmark.hpp"
#include "face_cluster/quality.hpp"
#include "optimal_group_photo/testing/class_photo.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"
#include "portrait_retouching/face_inference/facade.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"
#include "utils/affine_transform.hpp"

namespace {

using namespace zv;
namespace fs = std::filesystem;
namespace gt = zv::group_photo_testing;

const fs::path kMade = gt::kMadeModels;
constexpr const char* kSkipped = "skipped: the set-up made no real face models (offline?): run scripts/deps.sh";

bool have(std::initializer_list<const char*> ids) {
  return fs::exists(gt::group_photo_path(6)) && std::all_of(ids.begin(), ids.end(), [](const char* id) {
           return fs::exists(kMade / (std::string(id) + ".onnx"));
         });
}

SlotPtr engine_slot(const char* id) {
  auto session = model_registry::build_session_from_source(id, (kMade / (std::string(id) + ".onnx")).string(), "");
  if (!session.ok()) return nullptr;
  return std::make_shared<SessionSlot>(std::move(*session));
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The engine's analyses of one face.
struct Engine {
  ModelHandle landmarks;
  SlotPtr parsing, mesh, eyes, quality;
  const Rgb8Image* photo = nullptr;
  bridge::FaceDetection face;
  image_utils::RoiCrop1024 tile;  // cut once, as the import cuts it for all its stages

  bool run() const {
    if (!face_cluster::landmark::detect_106_for_face(landmarks, *photo, face).ok()) return false;
    auto aligned = affine_transform::align_face_by_landmarks(*photo, face_inference::five_points_of(face),
                                                             facade::kFaceParsingTemplate, 512);
    if (!aligned.ok() || !face_parsing_helper::parse_face(*parsing, aligned->crop).ok()) return false;
    const auto eye = eye_detection::detect_face_eye_state_in_tile(face, *photo, &tile, photo->width, photo->height,
                                                                  nullptr, *eyes, mesh.get(), 0.9f);
    if (eye.min_open <= 0) return false;
    auto chip = face_cluster::image_rgb8_f32::face_chip_f32(*photo, face.box, face_cluster::five_points(*face.landmarks));
    return chip.ok() && face_cluster::quality::assess_face_quality(*quality, face_cluster::quality::drop_alpha(*chip)).ok();
  }
};

// The same models in bare sessions on the engine's inputs.
struct Bare {
  struct Model {
    std::unique_ptr<Ort::Session> session;
    std::vector<FloatTensor> inputs;
  };
  std::vector<Model> models;
  size_t runs() const {
    size_t n = 0;
    for (const auto& m : models) n += m.inputs.size();
    return n;
  }
  bool run() {
    for (auto& m : models)
      for (auto& t : m.inputs)
        if (zv::bench::run_bare(*m.session, t, 1).size() != 1) return false;
    return true;
  }
};

FloatTensor planar(const Rgb8Image& img, bool bgr, float scale, float offset) {
  const size_t plane = size_t(img.width) * img.height;
  FloatTensor t{{1, 3, int64_t(img.height), int64_t(img.width)}, std::vector<float>(plane * 3)};
  for (size_t p = 0; p < plane; ++p)
    for (size_t c = 0; c < 3; ++c) t.data[c * plane + p] = float(img.data[p * 3 + (bgr ? 2 - c : c)]) * scale + offset;
  return t;
}

// The inputs the engine gives each network for `e`'s face: the 106 crop
// (BGR planes, 0..255), the parsing crop, the mesh crop with the eye crops
// the engine's verdict cut from it, and the quality chip.
std::optional<Bare> bare_inputs(const Engine& e) {
  const EpKind ep = e.mesh->lock().session().ep();
  Bare bare;
  const auto add = [&](const char* id, std::vector<FloatTensor> inputs) {
    bare.models.push_back({zv::bench::bare_session(kMade / (std::string(id) + ".onnx"), ep, id), std::move(inputs)});
    return bare.models.back().session != nullptr;
  };
  const uint32_t side = e.landmarks.input_width;
  affine_transform::FivePoints templ;
  for (size_t i = 0; i < 5; ++i)
    templ[i] = {face_cluster::face_align::kChipTemplate112[i].first * float(side) / 112,
                face_cluster::face_align::kChipTemplate112[i].second * float(side) / 112};
  auto crop106 = affine_transform::align_face_by_landmarks(*e.photo, face_inference::five_points_of(e.face), templ, side);
  if (!crop106.ok() || !add("landmark_106", {planar(crop106->crop, true, 1, 0)})) return std::nullopt;

  auto crop512 = affine_transform::align_face_by_landmarks(*e.photo, face_inference::five_points_of(e.face),
                                                           facade::kFaceParsingTemplate, 512);
  if (!crop512.ok()) return std::nullopt;
  auto parsing = face_parsing_helper::parsing_input(crop512->crop);
  if (!parsing.ok() || !add("face_parsing", {std::move(*parsing)})) return std::nullopt;

  auto aligned = eye_detection::align_face_in_photo(e.face, *e.photo);
  if (!aligned.ok() || !*aligned) return std::nullopt;
  auto mesh_in = eye_segmentation::face_mesh_input((*aligned)->face);
  auto mesh = eye_segmentation::run_face_mesh(*e.mesh, (*aligned)->face);
  if (!mesh_in.ok() || !mesh.ok() || !add("face_mesh", {FloatTensor{{1, 256, 256, 3}, std::move(*mesh_in)}}))
    return std::nullopt;
  std::vector<affine_transform::Point2f> xy;
  for (const auto& q : *mesh) xy.push_back({q.x, q.y});
  std::vector<FloatTensor> eye_inputs;
  const eye_detection::EyeClassify keep = [&](const Rgb8Image& crop) {
    eye_inputs.push_back({{1, 3, 224, 224}, eye_detection::eye_classifier::eye_tensor(
                                                eye_detection::eye_classifier::resize_to_input(crop))});
    return eye_detection::eye_classifier::classify_eye(*e.eyes, crop);
  };
  const auto& a = (*aligned)->tile_to_face;
  const eye_detection::TilePlacement placement{face_cluster::landmark::invert_affine_2x3(a), (*aligned)->left,
                                               (*aligned)->top, (*aligned)->side};
  if (!eye_detection::judge_eyes((*aligned)->face, xy, placement, keep, 0.9f) || !add("eye_classifier", std::move(eye_inputs)))
    return std::nullopt;

  auto chip = face_cluster::image_rgb8_f32::face_chip_f32(*e.photo, e.face.box, face_cluster::five_points(*e.face.landmarks));
  if (!chip.ok()) return std::nullopt;
  const auto rgb = face_cluster::quality::drop_alpha(*chip);
  FloatTensor q{{1, 3, 112, 112}, std::vector<float>(3 * 112 * 112)};
  for (size_t p = 0; p < 112 * 112; ++p)
    for (size_t c = 0; c < 3; ++c) q.data[c * 112 * 112 + p] = (rgb.data[p * 3 + c] * 255.0f - 127.5f) * 0.0078125f;
  if (!add("face_quality", {std::move(q)})) return std::nullopt;
  return bare;
}

// The engine and the bare runs in turn each iteration (the machine is
// shared); the ratio is that of the fastest run of each side.
void BM_OneFacesAnalysesAgainstBareModels(benchmark::State& state) {
  if (!have({"face_detection", "landmark_106", "face_parsing", "face_mesh", "eye_classifier", "face_quality"}))
    return state.SkipWithError(kSkipped);
  auto decoded = image_utils::open_image(gt::group_photo_path(4).string());
  if (!decoded.ok()) return state.SkipWithError("the group photo could not be read");
  const Rgb8Image photo = to_rgb8(*decoded);
  const SlotPtr detector = engine_slot("face_detection");
  if (!detector || !api::load_model("landmark_106", (kMade / "landmark_106.onnx").string(), "").ok())
    return state.SkipWithError("the engine's models could not be loaded");
  auto faces = face_cluster::detection::detect_faces_in_shared_image(*detector, photo, photo.width, photo.height, 0.5f);
  if (!faces.ok() || faces->empty()) return state.SkipWithError("no face found in the group photo");
  Engine engine{*model_registry::get_model_handle("landmark_106"), engine_slot("face_parsing"), engine_slot("face_mesh"),
                engine_slot("eye_classifier"), engine_slot("face_quality"), &photo, {}, {}};
  if (!engine.parsing || !engine.mesh || !engine.eyes || !engine.quality)
    return state.SkipWithError("the engine's models could not be loaded");
  // The largest face, as a portrait's.
  engine.face = *std::max_element(faces->begin(), faces->end(), [](const auto& a, const auto& b) {
    return a.box.width * a.box.height < b.box.width * b.box.height;
  });
  auto tile = image_utils::crop_face_square_1024(photo, engine.face.box);
  if (!tile.ok()) return state.SkipWithError("the face's tile could not be cut");
  engine.tile = std::move(*tile);
  if (!engine.run()) return state.SkipWithError("the engine failed");  // warm
  auto bare = bare_inputs(engine);
  if (!bare || !bare->run()) return state.SkipWithError("the bare sessions could not be run");
  const bool timed = zv::bench::time_against_bare(state, [&] { return engine.run(); }, [&] { return bare->run(); });
  model_registry::remove_model_handle("landmark_106");
  if (timed) state.counters["model_runs"] = double(bare->runs());
}

BENCHMARK(BM_OneFacesAnalysesAgainstBareModels)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(zv::bench::rounds(20));

// The import as the application runs it (eye state on), once per iteration.
void BM_ClassPhotoImportPerFace(benchmark::State& state) {
  if (!have({"face_detection", "face_recognition", "face_quality", "landmark_106", "face_mesh", "eye_classifier"}))
    return state.SkipWithError(kSkipped);
  if (!gt::load_import_models().ok()) return state.SkipWithError("the import's models could not be loaded");
  for (const char* id : {"face_mesh", "eye_classifier"})
    if (!model_registry::load_model(id, (kMade / (std::string(id) + ".onnx")).string(), "").ok())
      return state.SkipWithError("the eye models could not be loaded");
  const auto handle = model_registry::get_model_handle("face_detection");
  auto photo = gt::class_photo(*handle->slot);
  if (!photo) return state.SkipWithError("the class photo could not be made");
  // The smoke run imports the top two rows of faces: its figure means
  // nothing, and the whole photo's import is a test of its own.
  if (zv::bench::smoke()) {
    photo->image.height = gt::kClassHeight / gt::kClassRows * 2;
    photo->image.data.resize(size_t(photo->image.width) * photo->image.height * 3);
  }
  size_t kept = 0;
  double best = 1e300;
  for (auto _ : state) {
    optimal_group_photo::PhotoFacesInput in;
    in.photo = DecodedImage::from_rgb8(photo->image);
    in.path = "class_photo.jpg";
    in.detect_closed_eyes = true;
    const auto t0 = std::chrono::steady_clock::now();
    auto r = optimal_group_photo::process_photo_faces(std::move(in));
    const double ms = ms_since(t0);
    if (!r.ok()) return state.SkipWithError(r.message().c_str());
    kept = r->kept_faces.size();
    best = std::min(best, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["faces"] = double(kept);
  state.counters["ms_per_face"] = kept ? best / double(kept) : 0;
}

BENCHMARK(BM_ClassPhotoImportPerFace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(3));

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    if (!zv::bench::smoke())
      zv::bench::print_counter_ratios(reporter, "ratio", "engine over the bare runtime, same models and crops", 1.3);
    zv::bench::print_counter_ratios(reporter, "ms_per_face", "class photo import, ms per face");
  });
}
