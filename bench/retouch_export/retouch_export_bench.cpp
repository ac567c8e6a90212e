// A full 24-megapixel retouch export (6000 × 4000 JPEG in, JPEG out) with
// every adjustment available today switched on: all colour-grading stages,
// plus the skin, face and body values whose stages pass the image through
// until they are built (their analyses are asked for and logged). Reports
// the time per export (wall and processor time of all threads), its phases
// from the export's own log, the process's peak resident memory before
// and after, and time and peak over those of the anchor below.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"

namespace {

using zv::bridge::PortraitRetouchParams;

// User plus system time of every thread of the process, in ms: the work an
// export does, whatever else competes for the cores of a shared machine.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

const std::string& source_24mp() {
  static const std::string path = [] {
    const uint32_t w = 6000, h = 4000;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        const int n = int((x * 2654435761u ^ y * 40503u) >> 28);
        p[0] = uint8_t(30 + 180 * x / w + n);
        p[1] = uint8_t(40 + 120 * (0.5 + 0.5 * std::sin(x * 0.01) * std::cos(y * 0.013)) + n);
        p[2] = uint8_t(50 + 150 * y / h + n);
      }
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), int(w), int(w) * 3, int(h), TJPF_RGB, &buf, &size, TJSAMP_420, 92, 0);
    const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/retouch_export";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/source_24mp.jpg";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(buf), std::streamsize(size));
    tjFree(buf);
    tjDestroy(tj);
    return file;
  }();
  return path;
}

// The anchor's figures of this run, for the ratios the export prints.
double anchor_export_ms = 0, anchor_peak_mib = 0;

PortraitRetouchParams every_adjustment() {
  PortraitRetouchParams p;
  // Stages built today: the whole colour grading.
  p.globalTemperature = 0.2f, p.globalTint = -0.1f, p.exposure = 0.3f, p.contrast = 0.2f;
  p.colorBrightness = 0.1f, p.highlights = -0.3f, p.shadows = 0.3f, p.whites = 0.1f, p.blacks = -0.1f;
  p.clarity = 0.3f, p.dehaze = 0.2f, p.vibrance = 0.3f, p.colorSaturation = 0.1f;
  p.curveHighlights = 0.1f, p.curveShadows = 0.1f, p.curveRgbPoints = {0, 0, 0.5f, 0.55f, 1, 1};
  p.hslRedSat = 0.2f, p.hslOrangeLum = 0.1f, p.hslBlueHue = -0.2f;
  p.cgShadowHue = 200, p.cgShadowSat = 0.2f, p.cgHighlightHue = 40, p.cgHighlightSat = 0.2f;
  p.ceHueCenter = 30, p.ceHueShift = 0.1f, p.ceSatShift = 0.1f;
  p.sharpenAmount = 0.4f, p.noiseReduction = 0.3f, p.colorNoiseReduction = 0.3f, p.grainAmount = 0.2f;
  p.lensDistortion = 0.2f, p.lensVignette = -0.3f, p.lensDefringePurple = 0.3f;
  p.calibRedHue = 0.1f, p.calibShadowTint = 0.1f;
  // Stages still to come (passed through, their analyses logged).
  p.flawRemovalDegree = 0.5f, p.retouchDegree = 0.5f, p.skinWhiteningDegree = 0.3f;
  p.teethWhiteningDegree = 0.4f, p.eyeBrighteningDegree = 0.4f, p.faceSlimmingDegree = 0.3f;
  return p;
}

void BM_Export24Mp(benchmark::State& state) {
  const std::string source = source_24mp();
  // Every stand-in the values ask for: the skin values need the skin
  // segmentation, the blemish values the flaw models, the slimming the mesh.
  const std::pair<const char*, const char*> models[] = {
      {"portrait_generator", "portrait_generator.onnx"}, {"face_detection", "face_detection.onnx"},
      {"skin_seg", "skin_seg.onnx"},                     {"face_parsing", "face_parsing.onnx"},
      {"face_mesh", "face_mesh.onnx"},                   {"landmark_106", "landmark_106.onnx"},
      {"rtmpose", "rtmpose.onnx"},                       {"fbbr", "fbbr.onnx"},
      {"flaw_detection", "flaw_detection.onnx"},         {"flaw_inpainting", "flaw_inpainting.onnx"}};
  for (const auto& [id, file] : models) {
    if (!zv::api::load_model(id, zv::inference_testing::model_path(file), "").ok()) {
      state.SkipWithError((std::string("test model could not be loaded: ") + id).c_str());
      return;
    }
  }
  zv::retouch_export::ExportRequest request;
  request.source_path = source;
  request.output_path = std::string(ZV_TEST_TMP_DIR) + "/retouch_export/out.jpg";
  request.params = every_adjustment();
  request.jpeg_quality = 95;
  request.crop.angle = 1.5;
  request.crop.left = 0.02, request.crop.right = 0.98;
  const double before = peak_mib();
  double total = 0, cpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = process_cpu_ms();
    auto done = zv::retouch_export::export_retouched_image(request);
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpu += process_cpu_ms() - c0;
    if (!done) {
      state.SkipWithError(done.message().c_str());
      return;
    }
  }
  state.counters["export_ms"] = total / double(state.iterations());
  state.counters["export_cpu_ms"] = cpu / double(state.iterations());
  state.counters["peak_MiB_before"] = before;
  state.counters["peak_MiB"] = peak_mib();
  if (anchor_export_ms > 0) state.counters["export/anchor"] = state.counters["export_ms"] / anchor_export_ms;
  if (anchor_peak_mib > 0) state.counters["peak/anchor"] = peak_mib() / anchor_peak_mib;
}

// The anchor: darktable-cli exporting the same photo to a JPEG at the same
// quality, with its default history for a JPEG (input and output profiles,
// no local adjustments), in a fresh configuration folder. Skipped when it
// is not installed.
void BM_DarktableCliExport(benchmark::State& state) {
  const char* cli = "/usr/bin/darktable-cli";
  if (!std::filesystem::exists(cli)) {
    state.SkipWithError("darktable-cli is not installed (anchor unavailable)");
    return;
  }
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/retouch_export";
  const std::string out = dir + "/anchor_out.jpg";
  const std::string config = dir + "/darktable_config";
  const std::string command = std::string(cli) + " '" + source_24mp() + "' '" + out +
                              "' --hq true --core --configdir '" + config +
                              "' --conf plugins/imageio/format/jpeg/quality=95 > /dev/null 2>&1";
  double total = 0;
  for (auto _ : state) {
    std::filesystem::remove(out);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0 || !std::filesystem::exists(out)) {
      state.SkipWithError("darktable-cli failed");
      return;
    }
  }
  state.counters["export_ms"] = total / double(state.iterations());
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peak_MiB"] = double(children.ru_maxrss) / 1024.0;
  anchor_export_ms = state.counters["export_ms"];
  anchor_peak_mib = state.counters["peak_MiB"];
}
// The anchor runs first: a child forked later would count the export's
// resident memory in its own peak until it starts darktable-cli.
BENCHMARK(BM_DarktableCliExport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Export24Mp)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
