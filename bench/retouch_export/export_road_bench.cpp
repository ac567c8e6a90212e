// Twelve 3000 × 2000 photos exported with skin, face and colour values, once
// on the CPU road (no GPU context, as the program runs on a machine whose
// only Vulkan device is the software rasteriser) and once with that
// software device forced as the GPU. Reports milliseconds per photo of
// each road in the same run; the program's road should be the faster.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace {

const int kPhotos = zv::bench::smoke_or(12, 1);
const uint32_t kWidth = zv::bench::smoke_or(3000u, 600u), kHeight = zv::bench::smoke_or(2000u, 400u);

std::string folder() { return std::string(ZV_TEST_TMP_DIR) + "/export_road"; }

// Camera-like photos that differ from each other (each its own grain over
// the same scene), so no stage sees the same input twice.
const std::vector<std::string>& photos() {
  static const std::vector<std::string> paths = [] {
    std::filesystem::create_directories(folder());
    std::vector<std::string> out;
    const zv::Rgb8Image scene = zv::bench::camera_like_pixels(kWidth, kHeight);
    std::uintmax_t bytes = 0;
    for (int k = 0; k < kPhotos; ++k) {
      zv::Rgb8Image photo = scene;
      zv::testing_support::addSensorGrain(photo.data.data(), kWidth, kHeight, std::size_t(kWidth) * 3, 3, 1.5f,
                                          uint32_t(k + 1));
      const auto f = zv::bench::write_camera_jpeg(folder() + "/photo_" + std::to_string(k) + ".jpg", photo);
      bytes += f.bytes;
      out.push_back(f.path);
    }
    std::printf("fixture: %d camera-like JPEGs of %ux%u, %ju bytes on average\n", kPhotos, kWidth, kHeight,
                bytes / std::uintmax_t(kPhotos));
    return out;
  }();
  return paths;
}

zv::bridge::PortraitRetouchParams skin_face_and_colour() {
  zv::bridge::PortraitRetouchParams p;
  p.skinWhiteningDegree = 0.4f, p.skinBrightnessDegree = 0.2f, p.retouchDegree = 0.5f;
  p.faceSlimmingDegree = 0.3f, p.eyeSizeLeft = p.eyeSizeRight = 0.2f;
  p.exposure = 0.3f, p.contrast = 0.2f, p.highlights = -0.3f, p.shadows = 0.3f, p.clarity = 0.3f;
  p.vibrance = 0.2f, p.globalTemperature = 0.1f, p.sharpenAmount = 0.3f, p.noiseReduction = 0.2f;
  return p;
}

bool load_models() {
  namespace it = zv::inference_testing;
  return zv::api::load_model("portrait_generator", it::model_path("portrait_generator.onnx"), "").ok() &&
         zv::api::load_model("face_detection", it::model_path("face_detection.onnx"), "").ok() &&
         zv::api::load_model("skin_seg", it::model_path("skin_seg.onnx"), "").ok();
}

enum class Road { Cpu, SoftwareDevice };

void export_twelve(benchmark::State& state, Road road) {
  if (!load_models()) {
    state.SkipWithError("test models could not be loaded");
    return;
  }
  if (road == Road::Cpu) {
    zv::gpu::testing::reset_gpu_context_slot();
  } else {
    // The context is made once and kept: the program would pay for it once.
    static const std::shared_ptr<zv::gpu::GpuContext> context = [] {
      zv::gpu::GpuContextOptions options;
      options.force_fallback_adapter = true;
      options.pipeline_cache_file = folder() + "/pipelines.bin";
      auto made = zv::gpu::create_gpu_context(zv::gpu::GpuBackend::Vulkan, options);
      return made ? *made : nullptr;
    }();
    if (!context) {
      state.SkipWithError("skipped: no software Vulkan device");
      return;
    }
    zv::gpu::testing::install_gpu_context(context);
  }
  const auto& sources = photos();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kPhotos; ++k) {
      zv::retouch_export::ExportRequest request;
      request.source_path = sources[size_t(k)];
      request.output_path = folder() + "/out_" + std::to_string(k) + ".jpg";
      request.params = skin_face_and_colour();
      request.jpeg_quality = 92;
      auto done = zv::retouch_export::export_retouched_image(request);
      if (!done) {
        state.SkipWithError(done.message().c_str());
        return;
      }
    }
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  zv::gpu::testing::reset_gpu_context_slot();
  state.counters["ms_per_photo"] = total / double(state.iterations()) / kPhotos;
  state.counters["s_for_12"] = total / double(state.iterations()) / 1000.0;
}

void BM_ExportTwelveCpuRoad(benchmark::State& state) { export_twelve(state, Road::Cpu); }
void BM_ExportTwelveSoftwareDevice(benchmark::State& state) { export_twelve(state, Road::SoftwareDevice); }
BENCHMARK(BM_ExportTwelveCpuRoad)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ExportTwelveSoftwareDevice)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  photos();
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    std::printf("\n");
    // The program's road (the CPU one here) must be the faster.
    zv::bench::print_goal("CPU road over the software device forced as the GPU (below 1: the program's road is faster)",
                          reporter.counterRatio("BM_ExportTwelveCpuRoad", "ms_per_photo",
                                                "BM_ExportTwelveSoftwareDevice", "ms_per_photo"),
                          1.0);
  });
}
