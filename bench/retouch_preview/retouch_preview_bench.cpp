// Preview sessions on a 24-megapixel JPEG: opening a session (decode,
// orientation, Lanczos3 fit to 2000 px, working-space conversion), and
// update_preview for a colour-only change against a change that dirties
// every segment, on the 2000 × 1333 preview; with the process's peak
// resident memory in MiB. The timed opening is colour-only; the updates
// run on the small stand-in models (generator, face detector, skin
// segmentation), which a render needs once it analyses the photo.
// The updates run first without a GPU context (grading on the CPU), then
// with one when a device is found; each names the grading path it saw in
// its label, read from the grading's log of an untimed update. A full
// change allocates fresh full-size frames in every segment: on a heap no
// earlier benchmark has grown, their page faults are most of its time, so
// run one benchmark per process for that figure. With only colour values
// on, a full change re-runs stage A, warp and skin as pass-throughs, so it
// costs the colour update plus copies; the AllOn pair turns on values of
// every segment, so its full change measures each segment's real work.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/color_grading/grade_colors_entries.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "../support/software_gpu.hpp"
#include "portrait_retouching/pipeline/executor.hpp"
#include "portrait_retouching/preview/session_lifecycle.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/smoke.hpp"

namespace {

using zv::bridge::PortraitRetouchParams;

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// The camera-like fixture; the second also has two stand-in faces (red
// squares the stand-in face detector reads as faces), so a full change has
// faces to retouch.
const zv::bench::PhotoFixture& write_photo(bool faces) {
  if (!faces) return zv::bench::camera_like_jpeg();
  static const zv::bench::PhotoFixture with_faces = [] {
    const uint32_t w = zv::bench::fixture_width(), h = zv::bench::fixture_height();
    zv::Rgb8Image pixels = zv::bench::camera_like_pixels(w, h);
    for (const auto& [fx, fy] : {std::pair{0.25, 0.3}, std::pair{0.65, 0.45}})
      zv::bench::paint_face(pixels, {uint32_t(fx * w), uint32_t(fy * h), h * 12 / 100});
    return zv::bench::write_camera_jpeg(zv::bench::fixture_dir() + "/retouch_preview_faces_" + std::to_string(w) + ".jpg",
                                        pixels);
  }();
  return with_faces;
}

const std::string& photo_24mp() {
  static const std::string path = write_photo(false).path;
  return path;
}

const std::string& photo_24mp_with_faces() {
  static const std::string path = write_photo(true).path;
  return path;
}

void BM_OpenSession24Mp(benchmark::State& state) {
  const std::string& path = photo_24mp();
  for (auto _ : state) {
    auto bytes = zv::retouch_preview::init_preview_session(path, 1, 2000, true);
    if (!bytes.ok()) state.SkipWithError(bytes.message().c_str());
    benchmark::DoNotOptimize(bytes);
    state.PauseTiming();
    zv::retouch_preview::release_all_preview_sessions();
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak_mib();
}

// The anchor of the opening: the same steps from plain library calls, a
// TurboJPEG decode, OpenCV's Lanczos fit to 2000 px (its kernel has four
// lobes to the session's three), a float copy and the RGBA bytes.
void BM_BareDecodeAndFit24Mp(benchmark::State& state) {
  std::error_code ec;
  std::vector<unsigned char> jpeg(size_t(std::filesystem::file_size(photo_24mp(), ec)));
  for (auto _ : state) {
    // The file is read each time, as the session reads it.
    std::FILE* in = std::fopen(photo_24mp().c_str(), "rb");
    const size_t got = in ? std::fread(jpeg.data(), 1, jpeg.size(), in) : 0;
    if (in) std::fclose(in);
    if (ec || got == 0 || got != jpeg.size()) {
      state.SkipWithError("the photo could not be read");
      return;
    }
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, ss = 0, cs = 0;
    tjDecompressHeader3(tj, jpeg.data(), got, &w, &h, &ss, &cs);
    cv::Mat rgb(h, w, CV_8UC3);
    tjDecompress2(tj, jpeg.data(), got, rgb.data, w, int(rgb.step), h, TJPF_RGB, 0);
    tjDestroy(tj);
    const double scale = 2000.0 / std::max(w, h);
    cv::Mat fitted, working, rgba;
    cv::resize(rgb, fitted, cv::Size(int(std::lround(w * scale)), int(std::lround(h * scale))), 0, 0,
               cv::INTER_LANCZOS4);
    fitted.convertTo(working, CV_32FC3, 1.0 / 255.0);
    cv::cvtColor(fitted, rgba, cv::COLOR_RGB2RGBA);
    benchmark::DoNotOptimize(working.data);
    benchmark::DoNotOptimize(rgba.data);
  }
}

// The grading path of the updates a capture saw, from the grading's log.
std::string grading_path(const zv::log::testing::ScopedCapture& capture) {
  std::size_t gpu = 0, cpu = 0;
  std::string refusal;
  for (const auto& r : capture.records()) {
    if (r.target != zv::color_grading::kColorGradingTarget) continue;
    if (r.message.find(" ms (GPU)") != std::string::npos) ++gpu;
    if (r.message.find(" ms (CPU)") != std::string::npos) ++cpu;
    const std::string failed = "[GPU 失败: ";
    if (const std::size_t at = r.message.find(failed); at != std::string::npos)
      refusal = r.message.substr(at + failed.size(), r.message.find("，回退") - at - failed.size());
  }
  if (gpu + cpu == 0) return "grading: none seen";
  if (cpu == 0) return "grading: GPU";
  return refusal.empty() ? "grading: CPU" : "grading: CPU, GPU refused: " + refusal;
}

enum class Device { Cpu, Gpu };

// Empties the GPU context slot for a CPU run; builds the context once for a
// GPU run. False when a GPU run finds no device.
bool use_device(Device device) {
  if (device == Device::Cpu) {
    if (zv::gpu::gpu_available()) zv::gpu::testing::reset_gpu_context_slot();
    return true;
  }
  static const bool built = zv::bench::init_benchmark_gpu_context();
  return built && zv::gpu::gpu_available();
}

// Alternates between two sets that differ in one field, so every iteration
// re-renders from that field's segment.
void update_between(benchmark::State& state, Device device, const PortraitRetouchParams& a,
                    const PortraitRetouchParams& b, const std::string& photo) {
  if (!use_device(device)) {
    state.SkipWithError("skipped: no GPU device");
    return;
  }
  for (const auto& [id, file] : {std::pair{"portrait_generator", "portrait_generator.onnx"},
                                  std::pair{"face_detection", "face_detection.onnx"},
                                  std::pair{"skin_seg", "skin_seg.onnx"}}) {
    if (!zv::api::load_model(id, zv::inference_testing::model_path(file), "").ok()) {
      state.SkipWithError("test models could not be loaded");
      return;
    }
  }
  zv::retouch_preview::release_all_preview_sessions();
  if (!zv::retouch_preview::init_preview_session(photo, 2, 2000, true).ok()) {
    state.SkipWithError("session did not open");
    return;
  }
  bool flip = true;
  if (zv::bench::smoke()) {
    // Two updates, not three: the label from the first, then the change to b.
    zv::log::testing::ScopedCapture capture;
    (void)zv::pipeline::run_retouch_pipeline(2, a, false);
    state.SetLabel(grading_path(capture));
    flip = false;
  } else {
    (void)zv::pipeline::run_retouch_pipeline(2, a, false);
    zv::log::testing::ScopedCapture capture;
    (void)zv::pipeline::run_retouch_pipeline(2, b, false);
    state.SetLabel(grading_path(capture));
  }
  for (auto _ : state) {
    auto bytes = zv::pipeline::run_retouch_pipeline(2, flip ? a : b, false);
    flip = !flip;
    if (!bytes.ok()) state.SkipWithError(bytes.message().c_str());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["peak_MiB"] = peak_mib();
  zv::retouch_preview::release_all_preview_sessions();
}

PortraitRetouchParams graded() {
  PortraitRetouchParams p;
  p.exposure = 0.3f;
  p.contrast = 0.2f;
  p.vibrance = 0.3f;
  return p;
}

PortraitRetouchParams colour_changed() {
  PortraitRetouchParams b = graded();
  b.exposure = 0.6f;
  return b;
}

PortraitRetouchParams all_changed() {
  PortraitRetouchParams b = graded();
  b.retouchDegree = 0.5f;
  return b;
}

// Values on in every segment (face retouch, skin, face reshaping, colour),
// so a change that dirties stage A makes every later segment redo its work
// rather than pass its input through.
PortraitRetouchParams every_segment_on() {
  PortraitRetouchParams p = graded();
  p.retouchDegree = 0.3f;
  p.skinWhiteningDegree = 0.3f;
  p.skinBrightnessDegree = 0.2f;
  p.faceSlimmingDegree = 0.3f;
  p.eyeSizeLeft = p.eyeSizeRight = 0.2f;
  return p;
}

PortraitRetouchParams with_exposure(PortraitRetouchParams p, float exposure) {
  p.exposure = exposure;
  return p;
}

PortraitRetouchParams with_retouch(PortraitRetouchParams p, float degree) {
  p.retouchDegree = degree;
  return p;
}

// One update benchmark: the grading device, whether the change dirties
// every segment, and whether the photo has faces.
template <Device device, bool full, bool faces>
void BM_UpdatePreview(benchmark::State& state) {
  update_between(state, device, graded(), full ? all_changed() : colour_changed(),
                 faces ? photo_24mp_with_faces() : photo_24mp());
}

// The same with every segment's values on, on the photo with faces.
template <Device device, bool full>
void BM_UpdatePreviewAllOn(benchmark::State& state) {
  const PortraitRetouchParams a = every_segment_on();
  update_between(state, device, a, full ? with_retouch(a, 0.5f) : with_exposure(a, 0.6f), photo_24mp_with_faces());
}

}  // namespace

BENCHMARK(BM_OpenSession24Mp)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDecodeAndFit24Mp)->Iterations(zv::bench::rounds(3))->Unit(benchmark::kMillisecond)->UseRealTime();
#define ZV_UPDATE_BENCHMARK(name, ...) \
  BENCHMARK(BM_UpdatePreview<__VA_ARGS__>)->Name(name)->Iterations(zv::bench::rounds(10))->Unit(benchmark::kMillisecond)->UseRealTime()
ZV_UPDATE_BENCHMARK("BM_UpdatePreviewColourChange", Device::Cpu, false, false);
ZV_UPDATE_BENCHMARK("BM_UpdatePreviewFullChange", Device::Cpu, true, false);
ZV_UPDATE_BENCHMARK("BM_UpdatePreviewColourChangeWithFaces", Device::Cpu, false, true);
ZV_UPDATE_BENCHMARK("BM_UpdatePreviewFullChangeWithFaces", Device::Cpu, true, true);
#define ZV_ALL_ON_BENCHMARK(name, ...) \
  BENCHMARK(BM_UpdatePreviewAllOn<__VA_ARGS__>)->Name(name)->Iterations(zv::bench::rounds(10))->Unit(benchmark::kMillisecond)->UseRealTime()
ZV_ALL_ON_BENCHMARK("BM_UpdatePreviewColourChangeAllOn", Device::Cpu, false);
ZV_ALL_ON_BENCHMARK("BM_UpdatePreviewFullChangeAllOn", Device::Cpu, true);
ZV_UPDATE_BENCHMARK("BM_UpdatePreviewColourChangeGpu", Device::Gpu, false, false);
ZV_UPDATE_BENCHMARK("BM_UpdatePreviewFullChangeGpu", Device::Gpu, true, false);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::bench::print_fixture("JPEG", write_photo(false));
  zv::bench::print_fixture("JPEG with two faces", write_photo(true));
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The goal: a colour-only update under a quarter of a full one. Only the
  // AllOn pair's full change does every segment's work; in the other pairs
  // the segments before colour pass their input through, so their ratios
  // are information.
  zv::bench::print_goal("colour-only update / full update, every segment on",
                        reporter.realRatio("BM_UpdatePreviewColourChangeAllOn", "BM_UpdatePreviewFullChangeAllOn"), 0.25);
  for (const char* pair : {"", "WithFaces", "Gpu"}) {
    const std::string what = std::string("colour-only update / full update, colour values only") +
                             (*pair ? std::string(", ") + pair : std::string());
    zv::bench::print_ratio(what.c_str(), reporter.realRatio(std::string("BM_UpdatePreviewColourChange") + pair,
                                                            std::string("BM_UpdatePreviewFullChange") + pair));
  }
  zv::bench::print_ratio("open session / bare decode and fit (information)",
                         reporter.realRatio("BM_OpenSession24Mp", "BM_BareDecodeAndFit24Mp"));
  benchmark::Shutdown();
  return 0;
}
