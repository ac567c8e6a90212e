// Text recognition with the real models from the set-up: one name card, and
// a batch of 50, on every core the process may use and confined to 2 of them
// (the process's CPU affinity and the data-parallel pool; the models are
// loaded again after each change so their threads start inside it), timed
// on warm sessions. The anchor is the bare model runs of the card: the same
// detection and recognition models in plain ONNX Runtime sessions with the
// engine's session options and thread count, fed the tensors the pipeline
// builds (made beforehand, untimed), one line after another.
#include <benchmark/benchmark.h>
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "face_cluster/ocr/ocr_batch.hpp"
#include "face_cluster/ocr/ocr_lines.hpp"
#include "face_cluster/ocr/run_det_rec.hpp"
#include "model/real_ocr_models.h"
#include "ocr_lite/crnn_net.hpp"
#include "ocr_lite/db_net.hpp"
#include "ocr_lite/ocr_utils.hpp"

namespace {

using namespace zv;

const std::string& card_path() {
  static const std::string path = [] {
    const std::string out = std::string(ZV_TEST_TMP_DIR) + "/bench_name_card.png";
    const std::string cmd = std::string("mkdir -p '") + ZV_TEST_TMP_DIR + "' && /usr/bin/python3 '" + ZV_SOURCE_DIR +
                            "/engine/src/face_cluster/ocr/write_name_card.py' '" + out +
                            "' 张伟 李娜 '高三（2）班' 2024年6月18日";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return out;
  }();
  return path;
}

// The processors the process was started with.
const cpu_set_t& allowed() {
  static const cpu_set_t set = [] {
    cpu_set_t s;
    CPU_ZERO(&s);
    sched_getaffinity(0, sizeof s, &s);
    return s;
  }();
  return set;
}

int all_cores() { return CPU_COUNT(&allowed()); }

// Confines the process to `cores` of the processors it may use (all of them
// as they were given, without pinning, when `cores` is every one) and
// reloads the models so that their threads start inside that set. Returns
// why it could not (missing models skip the case; a failed load fails it),
// or nullptr.
const std::string kModelsMissing = std::string("skipped: ") + testing_models::kRealOcrModelsMissing;
const char* prepare(int cores) {
  const auto& models = testing_models::real_ocr_models();
  if (!models) return kModelsMissing.c_str();
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0, taken = 0; i < CPU_SETSIZE && taken < cores; ++i)
    if (CPU_ISSET(i, &allowed())) CPU_SET(i, &set), ++taken;
  sched_setaffinity(0, sizeof set, cores >= all_cores() ? &allowed() : &set);
  const int used = std::min(cores, all_cores());
  set_parallel_threads(used);
  // The smoke run loads the models again only for another set of processors
  // (each load of the real models takes a second on one core).
  static int loaded_for = 0;
  if (bench::smoke() && used == loaded_for) return nullptr;
  model_registry::release_ocr();
  OcrLiteConfig c;
  c.det_server_path = c.det_mobile_path = models->detector;
  c.cls_path = models->classifier;
  c.rec_server_path = c.rec_mobile_path = models->recogniser;
  if (!api::load_ocr(c).ok()) return "the text-recognition models could not be loaded";
  loaded_for = used;
  // One untimed run: the figures are those of warm sessions (in a real run).
  if (!bench::smoke() && !ocr::ocr_detect_image(card_path(), false).ok()) return "the warm read failed";
  return nullptr;
}

const int kBatch = zv::bench::smoke_or(50, 2);

void BM_NameCard(benchmark::State& state) {
  if (const char* why = prepare(int(state.range(0)))) return state.SkipWithError(why);
  for (auto _ : state) {
    auto lines = ocr::ocr_detect_image(card_path(), false);
    if (!lines.ok() || lines->size() != 4) return state.SkipWithError("the card was not read");
    benchmark::DoNotOptimize(lines);
  }
}

void BM_Batch50(benchmark::State& state) {
  if (const char* why = prepare(int(state.range(0)))) return state.SkipWithError(why);
  const std::vector<std::string> paths(std::size_t(kBatch), card_path());
  for (auto _ : state) {
    auto json = ocr::detect_batch(paths, false, {});
    if (!json.ok()) return state.SkipWithError("the batch failed");
    benchmark::DoNotOptimize(json);
  }
  state.counters["images/s"] = benchmark::Counter(double(kBatch) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One plain session of a model file, built with the options the engine
// gives its text-recognition sessions.
std::unique_ptr<Ort::Session> bare_session(const std::string& path, EpKind ep) {
  Ort::SessionOptions options;
  if (!onnx_runtime::configure_session_builder(options, ep, true).ok()) return nullptr;
  return std::make_unique<Ort::Session>(onnx_runtime::env(), path.c_str(), options);
}

// An 8-bit image as a 1 x 3 x h x w planar tensor, (v - mean) * scale.
FloatTensor planar_tensor(const Rgb8Image& image, const float mean[3], const float scale[3]) {
  const size_t plane = size_t(image.width) * image.height;
  FloatTensor t{{1, 3, int64_t(image.height), int64_t(image.width)}, std::vector<float>(plane * 3)};
  for (size_t c = 0; c < 3; ++c) {
    float* out = t.data.data() + plane * c;
    for (size_t i = 0; i < plane; ++i) out[i] = float(image.data[i * 3 + c]) * scale[c] - mean[c] * scale[c];
  }
  return t;
}

// The two models of the card as plain sessions, with the inputs the pipeline
// feeds them: the padded card at the detection size, then every line crop
// at height 48 (normalised as the detector and the recogniser do).
struct BareCardRuns {
  std::unique_ptr<Ort::Session> det, rec;
  FloatTensor det_input;
  std::vector<FloatTensor> rec_inputs;
  int threads = 0;
  size_t rec_nets = 0;

  bool run_one(Ort::Session& session, FloatTensor& input) {
    Ort::AllocatorWithDefaultOptions alloc;
    const auto in_name = session.GetInputNameAllocated(0, alloc);
    const auto out_name = session.GetOutputNameAllocated(0, alloc);
    const char* in_names[] = {in_name.get()};
    const char* out_names[] = {out_name.get()};
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Value value = Ort::Value::CreateTensor<float>(memory, input.data.data(), input.data.size(),
                                                       input.shape.data(), input.shape.size());
    auto out = session.Run(Ort::RunOptions{nullptr}, in_names, &value, 1, out_names, 1);
    return !out.empty() && out[0].IsTensor();
  }
  bool run() {
    if (!run_one(*det, det_input)) return false;
    for (auto& r : rec_inputs)
      if (!run_one(*rec, r)) return false;
    return true;
  }
};

std::optional<BareCardRuns> bare_card_runs() {
  const auto& models = testing_models::real_ocr_models();
  auto lane = model_registry::ocr_engines(false);
  if (!models || !lane || lane->empty()) return std::nullopt;
  const DetRecPipeline& pipeline = *lane->front();
  const OnnxSession& engine_det = *pipeline.det->net.session;
  auto decoded = image_utils::open_image(card_path());
  if (!decoded.ok()) return std::nullopt;
  const Rgb8Image image = ocr::limit_ocr_image_size(to_rgb8(*decoded));
  const Rgb8Image padded = ocr_utils::pad_image(image);
  const db_net::DetScale scale = ocr::detection_scale(image.width, image.height, padded.width, padded.height);

  BareCardRuns bare;
  bare.threads = engine_det.intra_threads();
  bare.rec_nets = pipeline.rec.size();
  bare.det = bare_session(models->detector, engine_det.ep());
  bare.rec = bare_session(models->recogniser, engine_det.ep());
  if (!bare.det || !bare.rec) return std::nullopt;
  const float det_mean[3] = {0.485f * 255.0f, 0.456f * 255.0f, 0.406f * 255.0f};
  const float det_scale[3] = {1.0f / 0.229f / 255.0f, 1.0f / 0.224f / 255.0f, 1.0f / 0.225f / 255.0f};
  bare.det_input = planar_tensor(
      image_utils::resize(padded, scale.dst_width, scale.dst_height, image_utils::ResizeFilter::Triangle), det_mean,
      det_scale);

  // The crops of the boxes the engine's detector finds on the same card.
  Result<std::vector<db_net::DetTextBox>> boxes = make_error("");
  {
    auto guard = pipeline.det->mu.lock();
    boxes = db_net::detect_text_boxes(pipeline.det->net, padded, scale);
  }
  if (!boxes.ok()) return std::nullopt;
  std::vector<std::vector<ocr_utils::BoxPoint>> corners;
  for (const auto& b : *boxes) corners.emplace_back(b.points.begin(), b.points.end());
  auto crops = ocr_utils::crop_box_images(padded, corners);
  if (!crops.ok()) return std::nullopt;
  const float rec_mean[3] = {127.5f, 127.5f, 127.5f};
  const float rec_scale[3] = {1.0f / 127.5f, 1.0f / 127.5f, 1.0f / 127.5f};
  for (const auto& crop : *crops) {
    const uint32_t width = crop.height ? crnn_net::input_width(crop.width, crop.height) : 0;
    if (width == 0) continue;
    bare.rec_inputs.push_back(
        planar_tensor(image_utils::resize(crop, width, 48, image_utils::ResizeFilter::Triangle), rec_mean, rec_scale));
  }
  // Warm, as the engine's sessions are (the smoke run's one iteration runs them).
  if (!bench::smoke() && !bare.run()) return std::nullopt;
  return bare;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The card read by the engine and the bare runs in turn each iteration (the
// machine is shared); the iteration time is the engine's, the ratio that of
// the fastest runs of each side.
void BM_NameCardAgainstBareModels(benchmark::State& state) {
  if (const char* why = prepare(int(state.range(0)))) return state.SkipWithError(why);
  auto bare = bare_card_runs();
  if (!bare) return state.SkipWithError("the bare sessions could not be built");
  double engine_best = 1e300, bare_best = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto lines = ocr::ocr_detect_image(card_path(), false);
    const double engine_ms = ms_since(t0);
    if (!lines.ok() || lines->size() != 4) return state.SkipWithError("the card was not read");
    const auto t1 = std::chrono::steady_clock::now();
    if (!bare->run()) return state.SkipWithError("a bare run failed");
    const double bare_ms = ms_since(t1);
    engine_best = std::min(engine_best, engine_ms);
    bare_best = std::min(bare_best, bare_ms);
    state.SetIterationTime(engine_ms / 1000.0);
  }
  state.counters["engine_ms"] = engine_best;
  state.counters["bare_ms"] = bare_best;
  state.counters["ratio"] = engine_best / bare_best;
  state.counters["threads"] = bare->threads;
  state.counters["rec_nets"] = double(bare->rec_nets);
  state.counters["lines"] = double(bare->rec_inputs.size());
}

// Every core first: the data-parallel pool keeps the smallest worker count
// it has seen, so a run confined to 2 cores would hold back the later ones.
BENCHMARK(BM_NameCard)->Arg(all_cores())->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<500>);
BENCHMARK(BM_NameCardAgainstBareModels)->Arg(all_cores())->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(8));
BENCHMARK(BM_Batch50)->Arg(all_cores())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NameCard)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(zv::bench::min_time<500>);
BENCHMARK(BM_NameCardAgainstBareModels)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(8));
BENCHMARK(BM_Batch50)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv, {{"ratio", "name card / its bare model runs", 1.2}});
}
