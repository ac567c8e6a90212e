// The face batch's detection stage (decode, hash, detection, chips, quality
// and embeddings) on 100 generated 24-megapixel JPEGs with the small
// stand-in models, on 2 pool threads and on all cores. Counters: wall time,
// the summed thread time of the stages without a model (decode, RGB
// conversion, hash) and of the model stages, and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "face_cluster/face_batch.hpp"
#include "face_cluster/face_producer.hpp"
#include "face_cluster/recognition.hpp"

namespace {

using namespace zv;
using namespace zv::face_cluster;

constexpr size_t kPhotos = 100;

std::string models_dir() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() / "zorvik_bench_models").string();
    const std::string cmd = std::string("/usr/bin/python3 ") + ZV_SOURCE_DIR +
                            "/engine/src/common/inference/testing/make_test_models.py '" + d + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

ModelHandle load(const char* id, ModelKind kind) {
  auto session = model_registry::build_session_from_source(id, models_dir() + "/" + id + ".onnx", "");
  if (!session.ok()) std::abort();
  return slot_handle(kind, std::make_shared<SessionSlot>(std::move(*session)));
}

// 6000 x 4000 photos with a few saturated red squares (faces to the
// stand-in detector), written once.
std::vector<std::string> photos() {
  static const std::vector<std::string> paths = [] {
    const auto dir = std::filesystem::temp_directory_path() / "zorvik_bench_face_batch";
    std::filesystem::create_directories(dir);
    std::vector<std::string> out;
    for (size_t i = 0; i < kPhotos; ++i) {
      const std::string path = (dir / ("photo_" + std::to_string(i) + ".jpg")).string();
      if (!std::filesystem::exists(path)) {
        Rgb8Image img{6000, 4000, std::vector<uint8_t>(size_t(6000) * 4000 * 3)};
        for (size_t p = 0; p < img.data.size(); ++p) img.data[p] = uint8_t((p / 3 % 6000 + i * 7) % 90);
        for (uint32_t k = 0; k < 3; ++k)
          for (uint32_t y = 1000 + k * 900; y < 1600 + k * 900; ++y)
            for (uint32_t x = 1000 + k * 1500; x < 1600 + k * 1500; ++x) img.data[(size_t(y) * 6000 + x) * 3] = 255;
        auto jpeg = image_utils::encode_jpeg(img, 90, 2);
        if (!jpeg.ok()) std::abort();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), long(jpeg->size()));
      }
      out.push_back(path);
    }
    return out;
  }();
  return paths;
}

void BM_FaceBatch100x24MP(benchmark::State& state) {
  const size_t threads = state.range(0) == 0 ? std::thread::hardware_concurrency() : size_t(state.range(0));
  const auto paths = photos();
  service::FaceProducerContext ctx;
  ctx.detector = load("face_detection", ModelKind::FaceDetection);
  ctx.quality_model = load("face_quality", ModelKind::FaceQuality);
  ctx.quality_threshold = 0.0f;
  ctx.budget = std::make_shared<preprocess_budget::DecodeBudget>(preprocess_budget::plan_parallel_decode().budget_bytes);
  const ModelHandle recognizer = load("face_recognition", ModelKind::FaceRecognition);
  double wall = 0, plain = 0, model = 0;
  size_t faces = 0;
  for (auto _ : state) {
    service::PipelineTiming timing;
    ctx.timing = &timing;
    service::PlainConsumerInputs consumer;
    consumer.embed = [&](const FloatTensor& t) { return recognition::embed_faces(*recognizer.slot, t); };
    consumer.timing = &timing;
    consumer.n = paths.size();
    const auto start = std::chrono::steady_clock::now();
    auto results = service::run_face_pipeline(
        paths.size(), threads,
        [&](size_t i, const service::FaceSender& sender) { service::process_face_image(ctx, paths[i], sender); },
        [&](service::FaceReceiver r) { return service::face_embed_consumer(std::move(r), consumer); });
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!results.ok()) state.SkipWithError(results.message().c_str());
    faces = 0;
    for (const auto& r : *results) faces += r.faces.size();
    plain += double(timing.decode_us + timing.rgb8_us + timing.phash_us) / 1e6;
    model += double(timing.detect_us + timing.crop_quality_us + timing.extract_us) / 1e6;
  }
  const double runs = double(state.iterations());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["threads"] = double(threads);
  state.counters["wall_s"] = wall / runs;
  state.counters["no_model_thread_s"] = plain / runs;
  state.counters["model_thread_s"] = model / runs;
  state.counters["faces"] = double(faces);
  state.counters["peak_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FaceBatch100x24MP)->Arg(2)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
