// Operation 114 with every test on (small stand-in models) for a camera-like
// 24-megapixel JPEG (without a face and with one) and Debian's CR2, three
// calls in flight as the
// application keeps them, on 2 and on 8 cores; beside it libjpeg-turbo's
// djpeg and LibRaw's dcraw_emu decoding the same files three at a time in
// the same run. Goal: the analysis within twice the decode time. The smoke
// run develops a small DNG in the CR2's place.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/photo_fixture.hpp"
#include "../support/process_cpus.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "sp_analysis_models.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/parallel/frame_recycler.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/saliency.hpp"
#include "smart_pick/analysis.hpp"
#include "smart_pick/gray_plane.hpp"
#include "smart_pick/photo_exposure.hpp"

namespace {

using zv::bench::batch_scope;
using zv::bench::every_test;
using zv::bench::kInFlight;
using zv::bench::load_models;

template <typename Fn>
void three_in_flight(benchmark::State& state, Fn&& one, const std::string* note = nullptr) {
  const int cores = zv::bench::hold_process_to(int(state.range(0)));
  // The resampler's pool as a machine of that many cores has it. Its
  // workers are counted once, on first use, so the larger core count runs
  // first: a pool started on 2 cores would stay at 2 on 8.
  zv::set_parallel_threads(cores);
  for (auto _ : state) {
    std::vector<std::thread> calls;
    for (int i = 0; i < kInFlight; ++i) calls.emplace_back(one);
    for (auto& t : calls) t.join();
  }
  state.SetLabel(std::to_string(cores) + " cores, " + std::to_string(kInFlight) + " in flight" +
                 (note ? ", " + *note : std::string()));
}

// The reply's fields, so runs before and after a change can be compared.
std::string reply_text(const zv::bridge::SpSmartPickAnalysisOutput& o) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(o.perceptualHash));
  return std::string("closed=") + (o.closedEyes ? "1" : "0") + " blurry=" + (o.blurry ? "1" : "0") +
         " over=" + (o.overexposed ? "1" : "0") + " under=" + (o.underexposed ? "1" : "0") + " hash=" + hash;
}

void analyse(benchmark::State& state, const std::string& path) {
  if (!load_models(zv::bench::hold_process_to(int(state.range(0))))) {
    state.SkipWithError("stand-in models could not be built");
    return;
  }
  std::atomic<bool> failed = false;
  std::mutex lock;
  std::string reply;
  batch_scope();
  three_in_flight(
      state,
      [&] {
        auto out = zv::smart_pick::analyze_image_for_smart_pick(path, every_test());
        if (!out.ok()) {
          failed = true;
          return;
        }
        const std::string text = reply_text(*out);
        const std::lock_guard guard(lock);
        if (!reply.empty() && reply != text) failed = true;
        reply = text;
      },
      &reply);
  if (failed) state.SkipWithError("analysis failed or its replies differ");
}

// Started without a shell, as the engine is called without one; the
// picture goes to /dev/null.
void tool(benchmark::State& state, const std::vector<std::string>& argv, const char* package) {
  if (!zv::bench::have_anchor(state, argv.front(), package)) return;
  std::atomic<bool> failed = false;
  three_in_flight(state, [&] {
    if (zv::bench::run_program(argv, "/dev/null").exitCode != 0) failed = true;
  });
  if (failed) state.SkipWithError(("failed: " + argv.front()).c_str());
}

// What no analysis of the photo can go below: its decode and the four
// reductions of the whole frame the tests are defined on (the 512-px
// exposure plane, the 32 × 32 hash plane, the saliency work picture, the
// detector's letterbox), through the same calls, nothing else.
void BM_PixelFloor_Jpeg24MP(benchmark::State& state) {
  const std::string& path = zv::bench::camera_like_jpeg().path;
  batch_scope();
  std::atomic<bool> failed = false;
  three_in_flight(state, [&] {
    auto photo = zv::image_utils::open_image(path);
    if (!photo || photo->layout != zv::PixelLayout::Rgb8) {
      failed = true;
      return;
    }
    zv::Rgb8Image rgb{photo->width, photo->height, std::move(photo->bytes)};
    benchmark::DoNotOptimize(zv::smart_pick::analysis::exposure_luma(rgb));
    benchmark::DoNotOptimize(zv::smart_pick::analysis::gray_resized(rgb, 32, 32));
    const auto work = zv::face_cluster::saliency::saliency_geometry(rgb.width, rgb.height);
    benchmark::DoNotOptimize(zv::image_utils::resize(rgb, work.work_width, work.work_height,
                                                     zv::image_utils::ResizeFilter::Triangle));
    benchmark::DoNotOptimize(zv::face_cluster::detection::letterbox_canvas(
        rgb, zv::face_cluster::detection::letterbox_geometry(rgb.width, rgb.height)));
    zv::recycle_frame_bytes(std::move(rgb.data));
  });
  if (failed) state.SkipWithError("the photo did not decode to RGB");
}

void BM_Op114_Jpeg24MP(benchmark::State& state) { analyse(state, zv::bench::camera_like_jpeg().path); }
void BM_Op114_Jpeg24MPOneFace(benchmark::State& state) {
  analyse(state, zv::bench::camera_like_jpeg_one_face().path);
}
void BM_Djpeg_Jpeg24MP(benchmark::State& state) {
  tool(state, {"/usr/bin/djpeg", "-outfile", "/dev/null", zv::bench::camera_like_jpeg().path}, "libjpeg-turbo-progs");
}
void BM_Djpeg_Jpeg24MPOneFace(benchmark::State& state) {
  tool(state, {"/usr/bin/djpeg", "-outfile", "/dev/null", zv::bench::camera_like_jpeg_one_face().path},
       "libjpeg-turbo-progs");
}
void BM_Op114_Cr2(benchmark::State& state) {
  if (zv::bench::raw_photo().path.empty()) return state.SkipWithError("skipped: no CR2");
  analyse(state, zv::bench::raw_photo().path);
}
// -h: half size, as the engine develops for its 2048 fit; -Z -: to standard output.
void BM_DcrawEmu_Cr2(benchmark::State& state) {
  if (zv::bench::raw_photo().path.empty()) return state.SkipWithError("skipped: no CR2");
  tool(state, {"/usr/bin/dcraw_emu", "-h", "-Z", "-", zv::bench::raw_photo().path}, "libraw-bin");
}

}  // namespace

// Single runs of three rounds swing by a third on a shared machine (the
// 8-core ratio read anywhere from 1.9 to 2.6 on one day): the ratios are
// taken between medians of seven.
#define ZV_ROUNDS(b)                                                                            \
  BENCHMARK(b)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()                     \
      ->Iterations(zv::bench::rounds(3))->Repetitions(zv::bench::rounds(7))->ReportAggregatesOnly(true)
ZV_ROUNDS(BM_Djpeg_Jpeg24MP);
ZV_ROUNDS(BM_PixelFloor_Jpeg24MP);
ZV_ROUNDS(BM_Op114_Jpeg24MP);
ZV_ROUNDS(BM_Djpeg_Jpeg24MPOneFace);
ZV_ROUNDS(BM_Op114_Jpeg24MPOneFace);
ZV_ROUNDS(BM_DcrawEmu_Cr2);
ZV_ROUNDS(BM_Op114_Cr2);
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::bench::print_fixture("JPEG", zv::bench::camera_like_jpeg());
  zv::bench::print_fixture("JPEG with one face", zv::bench::camera_like_jpeg_one_face());
  zv::bench::print_fixture("RAW", zv::bench::raw_photo());
  // The smoke run has one repetition and so no medians.
  zv::bench::RatioReporter reporter(zv::bench::smoke() ? "" : "median");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nAnalysis / decode of the same file, same cores, three in flight (goal: at most 2):\n");
  const int here = int(zv::bench::start_cpus().size());
  for (const char* cores : {"8", "2"}) {
    const std::string c = std::string("/") + cores;
    const std::string jpeg = std::string("24-MP JPEG, ") + cores + " cores, over djpeg";
    const std::string face = std::string("24-MP JPEG with one face, ") + cores + " cores, over djpeg";
    const std::string raw = std::string("CR2, ") + cores + " cores, over dcraw_emu -h";
    // Held to more cores than the run has, both sides ran on fewer.
    const auto judge = [&](const std::string& what, double ratio) {
      if (here < std::atoi(cores))
        zv::bench::print_goal_not_judged(what.c_str(), ratio, 2, true,
                                         "the run had " + std::to_string(here) + " processors, not " + cores);
      else
        zv::bench::print_goal(what.c_str(), ratio, 2);
    };
    judge(jpeg, reporter.realRatio("BM_Op114_Jpeg24MP" + c, "BM_Djpeg_Jpeg24MP" + c));
    judge(face, reporter.realRatio("BM_Op114_Jpeg24MPOneFace" + c, "BM_Djpeg_Jpeg24MPOneFace" + c));
    judge(raw, reporter.realRatio("BM_Op114_Cr2" + c, "BM_DcrawEmu_Cr2" + c));
  }
  std::printf("\nThe decode and the four whole-frame reductions alone / djpeg (what the analysis cannot go below):\n");
  for (const char* cores : {"8", "2"}) {
    const std::string c = std::string("/") + cores;
    const std::string floor = std::string("24-MP JPEG, ") + cores + " cores, pixel floor over djpeg";
    zv::bench::print_ratio(floor.c_str(), reporter.realRatio("BM_PixelFloor_Jpeg24MP" + c, "BM_Djpeg_Jpeg24MP" + c));
  }
  benchmark::Shutdown();
  return 0;
}
