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

#include "../support/ratio_reporter.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace {

constexpr int kPhotos = 12;
constexpr uint32_t kWidth = 3000, kHeight = 2000;

std::string folder() { return std::string(ZV_TEST_TMP_DIR) + "/export_road"; }

// Photos that differ from each other, so no stage sees the same input twice.
const std::vector<std::string>& photos() {
  static const std::vector<std::string> paths = [] {
    std::filesystem::create_directories(folder());
    std::vector<std::string> out;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    tjhandle tj = tjInitCompress();
    for (int k = 0; k < kPhotos; ++k) {
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
          const int n = int(((x + 17u * k) * 2654435761u ^ y * 40503u) >> 28);
          p[0] = uint8_t(40 + 170 * x / kWidth + n);
          p[1] = uint8_t(50 + 110 * (0.5 + 0.5 * std::sin((x + 40.0 * k) * 0.01) * std::cos(y * 0.013)) + n);
          p[2] = uint8_t(60 + 140 * y / kHeight + n);
        }
      unsigned char* buf = nullptr;
      unsigned long size = 0;
      tjCompress2(tj, rgb.data(), int(kWidth), int(kWidth) * 3, int(kHeight), TJPF_RGB, &buf, &size, TJSAMP_420, 92,
                  0);
      const std::string path = folder() + "/photo_" + std::to_string(k) + ".jpg";
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buf), std::streamsize(size));
      tjFree(buf);
      out.push_back(path);
    }
    tjDestroy(tj);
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
      state.SkipWithError("no software Vulkan device");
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
  benchmark::Initialize(&argc, argv);
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  zv::bench::print_ratio("CPU road over the software device forced as the GPU (below 1: the program's road is faster)",
                         reporter.counterRatio("BM_ExportTwelveCpuRoad", "ms_per_photo", "BM_ExportTwelveSoftwareDevice",
                                               "ms_per_photo"));
  benchmark::Shutdown();
  return 0;
}
