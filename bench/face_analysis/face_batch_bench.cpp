// The face batch's detection stage (decode, hash, detection, chips, quality
// and embeddings) on 100 camera-like 24-megapixel JPEGs with the small
// stand-in models, on 2 pool threads and on all cores. Counters: wall time,
// the summed thread time of the stages without a model (decode, RGB
// conversion, hash) and of the model stages, and the process's peak memory.
// The anchor, on the same threads in the same run: TurboJPEG reading and
// decoding the same photos, against the batch's own decode time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "common/image/jpeg_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "face_cluster/face_batch.hpp"
#include "face_cluster/face_producer.hpp"
#include "face_cluster/recognition.hpp"
#include "../support/stand_in_models.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

namespace {

using namespace zv;
using namespace zv::face_cluster;

// The count sizes the fixture set as well as both benchmarks, so the batch and its anchor always
// work through the same photos.
const size_t kPhotos = zv::bench::smoke_or<size_t>(100, 4);

const std::string& models_dir() { return zv::bench::stand_in_models_dir(); }

// The id serves twice, as the name given to the session builder and as the stem of the .onnx file,
// so the two must match. There is no benchmark state here to report to, so a model that doesn't
// load ends the process.
ModelHandle load(const char* id, ModelKind kind) {
  auto session = model_registry::build_session_from_source(id, models_dir() + "/" + id + ".onnx", "");
  if (!session.ok()) std::abort();
  return slot_handle(kind, std::make_shared<SessionSlot>(std::move(*session)));
}

// Camera-like photos, each with three stand-in faces (red squares of a
// tenth of its width) in places of its own; made once, then kept in the
// build folder.
std::vector<std::string> photos() {
  // The static's initializer runs on the first call alone; later calls copy the finished list and
  // touch no file.
  static const std::vector<std::string> paths = [] {
    const std::string dir = zv::bench::fixture_dir() + "/face_batch";
    std::filesystem::create_directories(dir);
    const uint32_t w = zv::bench::fixture_width(), h = zv::bench::fixture_height();
    // Filled when the first photo is found missing, so a run with the whole set on disk generates
    // no pixels.
    std::optional<Rgb8Image> scene;
    std::vector<std::string> out;
    std::uintmax_t bytes = 0;
    for (size_t i = 0; i < kPhotos; ++i) {
      const std::string path = dir + "/photo_" + std::to_string(w) + "_" + std::to_string(i) + ".jpg";
      std::error_code ec;
      // The error_code overload makes a missing file an ordinary case instead of an exception. An
      // empty file counts as missing and is written again. The width in the name keeps sets of
      // different widths apart.
      if (const auto kept = std::filesystem::file_size(path, ec); !ec && kept > 0) {
        bytes += kept;
        out.push_back(path);
        continue;
      }
      if (!scene) scene = zv::bench::camera_like_pixels(w, h);
      // Painting changes the image, so each photo starts from a copy; otherwise the squares of
      // earlier photos would pile up in the scene.
      Rgb8Image img = *scene;
      // At 6000x4000, photo 0 gets its squares at x 1000, 2500, 4000 and y 1000, 1800, 2600, each
      // 600 wide. Photo 6 has them 360 further right, the last ending at 4960, still inside the
      // frame. The shift repeats every seven photos.
      for (uint32_t k = 0; k < 3; ++k)
        zv::bench::paint_face(img, {w / 6 + k * w / 4 + uint32_t(i % 7) * w / 100, h / 4 + k * h / 5, w / 10});
      const auto f = zv::bench::write_camera_jpeg(path, img);
      bytes += f.bytes;
      out.push_back(f.path);
    }
    std::printf("fixture: %zu camera-like JPEGs of %ux%u, %ju bytes on average\n", kPhotos, w, h,
                bytes / kPhotos);
    return out;
  }();
  return paths;
}

// Producers turn each path into faces and send them to one consumer, which embeds them. Models and
// photo paths are prepared before the loop, so the wall time covers the pipeline alone.
void BM_FaceBatch100x24MP(benchmark::State& state) {
  const size_t threads = state.range(0) == 0 ? std::thread::hardware_concurrency() : size_t(state.range(0));
  const auto paths = photos();
  service::FaceProducerContext ctx;
  ctx.detector = load("face_detection", ModelKind::FaceDetection);
  ctx.quality_model = load("face_quality", ModelKind::FaceQuality);
  ctx.quality_threshold = 0.0f;
  ctx.budget = std::make_shared<preprocess_budget::DecodeBudget>(preprocess_budget::plan_parallel_decode().budget_bytes);
  const ModelHandle recognizer = load("face_recognition", ModelKind::FaceRecognition);
  double wall = 0, plain = 0, model = 0, decode = 0;
  size_t faces = 0;
  for (auto _ : state) {
    // Fresh for each iteration and shared by producers and consumer, so one object gathers the
    // times of both ends. The context keeps a pointer to it, which is valid only until the
    // iteration ends.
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
    // Reset each time: the counter gives the faces of the last run, not a sum like the times
    // around it.
    faces = 0;
    for (const auto& r : *results) faces += r.faces.size();
    // These are microseconds summed over threads, so they can exceed the wall time: two threads
    // decoding for 3 s each add 6 s here.
    plain += double(timing.decode_us + timing.rgb8_us + timing.phash_us) / 1e6;
    decode += double(timing.decode_us) / 1e6;
    model += double(timing.detect_us + timing.crop_quality_us + timing.extract_us) / 1e6;
  }
  const double runs = double(state.iterations());
  // Linux gives ru_maxrss in KiB, as the highest value since the process started. It includes
  // whatever ran earlier, fixture making too, and never falls from one benchmark to the next.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["threads"] = double(threads);
  state.counters["wall_s"] = wall / runs;
  state.counters["no_model_thread_s"] = plain / runs;
  state.counters["model_thread_s"] = model / runs;
  state.counters["decode_thread_s"] = decode / runs;
  state.counters["faces"] = double(faces);
  state.counters["peak_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
}
// The 2-thread run comes first, so its peak memory can't include that of the run on all cores,
// which is argument 0.
BENCHMARK(BM_FaceBatch100x24MP)->Arg(2)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// Each photo read and decoded to RGB by TurboJPEG alone, the photos shared
// out among the threads; the summed time of the threads' decodes.
void BM_TurboJpegDecode100(benchmark::State& state) {
  const size_t threads = state.range(0) == 0 ? std::thread::hardware_concurrency() : size_t(state.range(0));
  const auto paths = photos();
  double wall = 0, decode = 0;
  for (auto _ : state) {
    // Each fetch_add hands an index to exactly one thread; a thread stops when it draws one past
    // the end.
    std::atomic<size_t> next{0};
    std::atomic<int64_t> decode_ns{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
      // One handle per thread, since a TurboJPEG handle must not be used by two threads at once.
      tjhandle tj = tjInitDecompress();
      for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
        // The clock covers reading the file and allocating the pixels as well as decoding.
        const auto t0 = std::chrono::steady_clock::now();
        std::ifstream in(paths[i], std::ios::binary);
        const std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int w = 0, h = 0, ss = 0, cs = 0;
        // The header gives the size the buffer needs. A photo that fails here adds no time, and
        // the thread goes on to the next.
        if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs) != 0) {
          failed = true;
          continue;
        }
        // Three bytes a pixel with no row padding, hence the pitch of w * 3 below; 6000x4000 takes
        // 72,000,000 bytes.
        std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), w, w * 3, h, TJPF_RGB, 0) != 0) failed = true;
        benchmark::DoNotOptimize(rgb.data());
        const auto spent = std::chrono::steady_clock::now() - t0;
        decode_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
      }
      tjDestroy(tj);
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread takes a share too: for 2 threads, one is started.
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& th : pool) th.join();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read after the joins, when every thread has added its last photo.
    decode += double(decode_ns.load()) / 1e9;
    if (failed) state.SkipWithError("a photo did not decode");
  }
  const double runs = double(state.iterations());
  state.counters["threads"] = double(threads);
  state.counters["wall_s"] = wall / runs;
  state.counters["decode_thread_s"] = decode / runs;
}
BENCHMARK(BM_TurboJpegDecode100)->Arg(2)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Makes any missing photos before the first benchmark starts.
  photos();
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // The model stages have no bare counterpart here: this is the decode's share.
    zv::bench::print_no_goal("none is set for the face batch; its time without the models and its peak memory are "
                             "the figures asked for");
    // These suffixes repeat the Arg values registered above and must change with them; each ratio
    // pairs runs of the same thread count.
    for (const char* arg : {"/2", "/0"}) {
      const std::string what = std::string("batch decode thread time / bare TurboJPEG's, ") +
                               (arg[1] == '0' ? "all threads" : "2 threads");
      zv::bench::print_ratio(what.c_str(), reporter.counterRatio(std::string("BM_FaceBatch100x24MP") + arg,
                                                                 "decode_thread_s",
                                                                 std::string("BM_TurboJpegDecode100") + arg,
                                                                 "decode_thread_s"));
    }
  });
}
