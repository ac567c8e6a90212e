// A full 24-megapixel retouch export (6000 × 4000 JPEG in, JPEG out) with
// every adjustment available today switched on: all colour-grading stages,
// plus the skin, face and body values whose stages pass the image through
// until they are built (their analyses are asked for and logged). Reports
// the time per export (wall and processor time of all threads), its phases
// from the export's own log, the process's peak resident memory before
// and after, and time and peak over those of the anchors below.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "../support/darktable_cli.hpp"
#include "../support/level_difference.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"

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

// The camera-like fixture; the benchmark's own folder is made beside it.
const std::string& source_24mp() {
  static const std::string path = [] {
    std::filesystem::create_directories(std::string(ZV_TEST_TMP_DIR) + "/retouch_export");
    return zv::bench::camera_like_jpeg().path;
  }();
  return path;
}

// The anchors' figures of this run, for the ratios the export prints.
double anchor_export_ms = 0, anchor_peak_mib = 0, graded_anchor_ms = 0, graded_no_denoise_anchor_ms = 0;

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
  if (graded_anchor_ms > 0) state.counters["export/graded_anchor"] = state.counters["export_ms"] / graded_anchor_ms;
  if (graded_no_denoise_anchor_ms > 0)
    state.counters["export/graded_anchor_no_denoise"] = state.counters["export_ms"] / graded_no_denoise_anchor_ms;
}

using zv::bench::DtPresetPick;
using zv::bench::kDarktableCli;

// darktable-cli at the export's quality, in the bench's fresh configuration
// folder.
zv::bench::ProgramRun darktable_cli(const std::vector<std::string>& head, const std::string& log) {
  return zv::bench::darktable_cli(head, std::string(ZV_TEST_TMP_DIR) + "/retouch_export/darktable_config", 95, log);
}

// The anchor: darktable-cli exporting the same photo to a JPEG at the same
// quality, with its default history for a JPEG (input and output profiles,
// no local adjustments), in a fresh configuration folder. Skipped when it
// is not installed.
void BM_DarktableCliExport(benchmark::State& state) {
  if (!std::filesystem::exists(kDarktableCli)) {
    state.SkipWithError("skipped: darktable-cli is not installed (anchor unavailable; scripts/bench installs it)");
    return;
  }
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/retouch_export";
  const std::string out = dir + "/anchor_out.jpg";
  double total = 0;
  for (auto _ : state) {
    std::filesystem::remove(out);
    const auto t0 = std::chrono::steady_clock::now();
    const auto run = darktable_cli({source_24mp(), out}, dir + "/anchor_plain.log");
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (run.exitCode != 0 || !std::filesystem::exists(out)) {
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

// The anchor with a history like the export's grading, built from
// darktable's own presets of the modules that do the same work (the blobs
// its first run writes into the configuration folder's data.db), so every
// module's parameters are ones this darktable reads. Stages with no such
// preset (dehaze, grain, lens distortion, defringe, calibration, the crop's
// rotation) have no counterpart here. Its profiled denoise takes about half
// its time, so it also runs without it (argument 0): the export's noise
// reduction may be the lighter filter.
constexpr DtPresetPick kGradedHistory[] = {
    {"colorcorrection", "warming filter", "temperature and tint"},
    {"exposure", "scene-referred default", "exposure"},
    {"toneequal", "compress shadows/highlights (eigf): medium", "highlights, shadows, whites, blacks"},
    {"rgbcurve", "contrast - med (linear)", "contrast and tone curve"},
    {"colorbalancergb", "basic colorfulness: vibrant colors", "vibrance, saturation, colour grading"},
    {"colorzones", "HSL base setting", "HSL"},
    {"bilat", "clarity", "clarity"},
    {"sharpen", "sharpen", "sharpening"},
    {"denoiseprofile", "wavelets: chroma only", "noise reduction"},
    {"vignette", "lomo", "lens vignette"},
};

// The sidecar of kGradedHistory, or an empty string and `why`.
std::string graded_history_xmp(const std::string& data_db, bool denoise, std::string& why) {
  std::vector<DtPresetPick> picks;
  for (const DtPresetPick& pick : kGradedHistory)
    if (denoise || std::string_view(pick.operation) != "denoiseprofile") picks.push_back(pick);
  return zv::bench::dt_history_xmp(data_db, picks, {}, why);
}

void BM_DarktableCliGradedExport(benchmark::State& state) {
  if (!std::filesystem::exists(kDarktableCli)) {
    state.SkipWithError("skipped: darktable-cli is not installed (anchor unavailable; scripts/bench installs it)");
    return;
  }
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/retouch_export";
  const std::string config = dir + "/darktable_config", plain = dir + "/anchor_out.jpg";
  // The default history's output, to show the graded history takes effect;
  // it also writes data.db when the plain anchor was not run.
  if (!std::filesystem::exists(plain) || !std::filesystem::exists(config + "/data.db")) {
    const auto first = darktable_cli({source_24mp(), plain}, dir + "/anchor_plain.log");
    if (first.exitCode != 0 || !std::filesystem::exists(plain)) {
      state.SkipWithError("darktable-cli failed on the default history");
      return;
    }
  }
  std::string why;
  const bool denoise = state.range(0) != 0;
  const std::string xmp_text = graded_history_xmp(config + "/data.db", denoise, why);
  if (xmp_text.empty()) {
    state.SkipWithError(("graded anchor skipped: " + why).c_str());
    return;
  }
  const std::string name = denoise ? "graded" : "graded_no_denoise";
  const std::string xmp = dir + "/" + name + "_history.xmp", out = dir + "/anchor_" + name + "_out.jpg";
  std::ofstream(xmp) << xmp_text;
  if (denoise)
    for (const DtPresetPick& pick : kGradedHistory)
      std::printf("graded anchor: %s, preset '%s', for %s\n", pick.operation, pick.preset, pick.stage);
  double total = 0;
  for (auto _ : state) {
    std::filesystem::remove(out);
    const auto t0 = std::chrono::steady_clock::now();
    const auto run = darktable_cli({source_24mp(), xmp, out}, dir + "/anchor_" + name + ".log");
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (run.exitCode != 0 || !std::filesystem::exists(out)) {
      state.SkipWithError(("darktable-cli failed: " + run.output.substr(0, 300)).c_str());
      return;
    }
    const std::string complaints = zv::bench::dt_complaints(run.output);
    if (!complaints.empty()) {
      state.SkipWithError(("darktable-cli refused part of the history: " + complaints).c_str());
      return;
    }
  }
  const double difference = zv::bench::mean_level_difference(out, plain);
  if (difference < 1.0) {
    state.SkipWithError("the graded history left the photo as the default history does");
    return;
  }
  state.counters["export_ms"] = total / double(state.iterations());
  state.counters["levels_from_default"] = difference;
  state.counters["modules"] = double(std::size(kGradedHistory) - (denoise ? 0 : 1));
  (denoise ? graded_anchor_ms : graded_no_denoise_anchor_ms) = state.counters["export_ms"];
}
// The anchor runs first: a child forked later would count the export's
// resident memory in its own peak until it starts darktable-cli.
BENCHMARK(BM_DarktableCliExport)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(2));
BENCHMARK(BM_DarktableCliGradedExport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(2));
BENCHMARK(BM_Export24Mp)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(2));

}  // namespace

int main(int argc, char** argv) {
  zv::bench::print_fixture("JPEG", zv::bench::camera_like_jpeg());
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // Goals: faster than darktable-cli with a comparable (graded) history,
    // under 6 s and under 1.2 GB of peak memory; the other anchors' ratios are
    // information.
    zv::bench::print_goal("24 MP export time / 6 s", reporter.counter("BM_Export24Mp", "export_ms") / 6000.0, 1);
    zv::bench::print_goal("24 MP export peak memory / 1.2 GB",
                          reporter.counter("BM_Export24Mp", "peak_MiB") * double(1 << 20) / 1.2e9, 1);
    zv::bench::print_counter_ratios(reporter, "export/graded_anchor", "export time / darktable-cli's graded export",
                                    1.0);
    zv::bench::print_counter_ratios(reporter, "export/anchor", "export time / darktable-cli's default export");
    zv::bench::print_counter_ratios(reporter, "export/graded_anchor_no_denoise",
                                    "export time / darktable-cli's graded export without denoise");
    zv::bench::print_counter_ratios(reporter, "peak/anchor", "peak memory / darktable-cli's");
  });
}
