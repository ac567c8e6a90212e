// Detection and recognition of one 24-megapixel group photo (the six
// sample group photos of the set-up in a 3 x 2 mosaic, 22 faces) on the
// models the set-up made from real weights, through the engine: the
// detector's letterbox, its wrapped graph (tiles, decoding) and decoding,
// then a chip and an embedding per face. The anchor, in the same run and
// iteration: the bare runtime running the same made models on the same
// inputs, made beforehand and untimed (the detector once on the engine's
// letterbox, the recognition network once per chip), so both sides run the
// networks alike and the ratio is what the engine adds around them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/bare_onnx.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/session_slot.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/recognition.hpp"

namespace {

using namespace zv;
using namespace zv::face_cluster;
namespace fs = std::filesystem;

const fs::path kMade = ZV_REAL_MODELS_DIR;
// A quarter of the pixels in the smoke run.
const uint32_t kCell = zv::bench::smoke_or(2000u, 1000u), kWidth = 3 * kCell, kHeight = 2 * kCell;

std::optional<Rgb8Image> group_photo() {
  Rgb8Image out{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3, 128)};
  for (int i = 0; i < 6; ++i) {
    auto decoded = image_utils::open_image((kMade / "photos" / ("sample" + std::to_string(i + 1) + ".jpg")).string());
    if (!decoded.ok()) return std::nullopt;
    const Rgb8Image src = to_rgb8(*decoded);
    const uint32_t h = std::min(kCell, uint32_t(double(src.height) * kCell / src.width));
    const Rgb8Image cell = image_utils::resize(src, kCell, h, image_utils::ResizeFilter::Lanczos3);
    const uint32_t x0 = (i % 3) * kCell, y0 = (i / 3) * kCell + (kCell - h) / 2;
    for (uint32_t y = 0; y < h; ++y)
      std::copy_n(&cell.data[size_t(y) * kCell * 3], size_t(kCell) * 3,
                  &out.data[(size_t(y0 + y) * kWidth + x0) * 3]);
  }
  return out;
}

SlotPtr engine_slot(const char* id, const char* file) {
  auto session = model_registry::build_session_from_source(id, (kMade / file).string(), "");
  if (!session.ok()) return nullptr;
  return std::make_shared<SessionSlot>(std::move(*session));
}

struct Engine {
  SlotPtr detector, recogniser;
  size_t faces = 0;
  bool run(const Rgb8Image& photo) {
    auto found = detection::detect_faces_in_shared_image(*detector, photo, photo.width, photo.height, 0.5f);
    if (!found.ok()) return false;
    for (const FaceDetection& f : *found) {
      if (!f.landmarks) return false;
      auto chip = image_rgb8_f32::face_chip_f32(photo, f.box, five_points(*f.landmarks));
      if (!chip.ok()) return false;
      if (!recognition::embed_faces(*recogniser, recognition::chips_to_batch(*chip)).ok()) return false;
    }
    faces = found->size();
    return true;
  }
};

struct Bare {
  std::unique_ptr<Ort::Session> detector, recogniser;
  FloatTensor canvas;              // [1, 3, 640, 640], the engine's letterbox
  std::vector<FloatTensor> chips;  // [1, 3, 112, 112], as the engine feeds them
  size_t detector_outputs = 0;
  bool run() {
    if (run(*detector, canvas, detector_outputs).size() != detector_outputs) return false;
    for (auto& c : chips)
      if (run(*recogniser, c, 1).size() != 1) return false;
    return true;
  }
  static std::vector<Ort::Value> run(Ort::Session& s, FloatTensor& t, size_t n) { return zv::bench::run_bare(s, t, n); }
};

std::optional<Bare> bare_runs(const Rgb8Image& photo, Engine& engine) {
  const EpKind ep = engine.detector->lock().session().ep();
  Bare bare;
  bare.detector = zv::bench::bare_session(kMade / "face_detection.onnx", ep, "face_detection");
  bare.recogniser = zv::bench::bare_session(kMade / "face_recognition.onnx", ep, "face_recognition");
  if (!bare.detector || !bare.recogniser) return std::nullopt;
  bare.detector_outputs = bare.detector->GetOutputCount();
  const auto box = detection::letterbox_geometry(photo.width, photo.height);
  bare.canvas = detection::canvas_tensor(detection::letterbox_canvas(photo, box));
  auto found = detection::detect_faces_in_shared_image(*engine.detector, photo, photo.width, photo.height, 0.5f);
  if (!found.ok()) return std::nullopt;
  for (const FaceDetection& f : *found) {
    auto chip = image_rgb8_f32::face_chip_f32(photo, f.box, five_points(*f.landmarks));
    if (!chip.ok()) return std::nullopt;
    bare.chips.push_back(recognition::chips_to_batch(*chip));
  }
  // Warm, as the engine's sessions are (the smoke run's one iteration runs them).
  if (!zv::bench::smoke() && !bare.run()) return std::nullopt;
  return bare;
}

// The engine and the bare runs in turn each iteration (the machine is
// shared); the ratio is that of the fastest run of each side.
void BM_GroupPhotoAgainstBareModels(benchmark::State& state) {
  for (const char* f : {"face_detection.onnx", "face_recognition.onnx", "photos/sample6.jpg"})
    if (!fs::exists(kMade / f))
      return state.SkipWithError("skipped: the set-up made no real face models (offline?): run scripts/deps.sh");
  const auto photo = group_photo();
  if (!photo) return state.SkipWithError("the group photos could not be read");
  Engine engine{engine_slot("face_detection", "face_detection.onnx"),
                engine_slot("face_recognition", "face_recognition.onnx")};
  if (!engine.detector || !engine.recogniser) return state.SkipWithError("the engine failed");
  // A warm run first (the smoke run's one iteration is its first run).
  if (!zv::bench::smoke() && !engine.run(*photo)) return state.SkipWithError("the engine failed");
  auto bare = bare_runs(*photo, engine);
  if (!bare) return state.SkipWithError("the bare sessions could not be run");
  if (zv::bench::time_against_bare(state, [&] { return engine.run(*photo); }, [&] { return bare->run(); }))
    state.counters["faces"] = double(engine.faces);
}

BENCHMARK(BM_GroupPhotoAgainstBareModels)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(zv::bench::rounds(6));

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    if (!zv::bench::smoke())
      zv::bench::print_counter_ratios(reporter, "ratio", "engine over the bare runtime, same models and inputs", 1.3);
  });
}
