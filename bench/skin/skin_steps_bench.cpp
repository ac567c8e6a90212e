// The skin steps on a 2000-pixel (2000 × 1500) and a 24-megapixel
// (6000 × 4000) photo: clarity, CPU stage B, teeth, blemish removal and the
// portrait-generator layer and blend, the tone-unification parameters, and
// stage B and the teeth pass on the GPU beside their CPU twins (upload and
// read-back included; an image above the device's storage-buffer binding
// limit runs in bands of rows), each timing its CPU twin in the same run
// and printing gpu/cpu. Model steps run the small stand-in models, whose own
// cost is a few element-wise operations per run, so their time is the
// step's own work. Each line reports the wall time per run (ms), and the
// benchmark's own peak resident memory and its rise above the cached inputs
// (bench/support/step_memory.hpp), in MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "../support/elapsed_ms.hpp"
#include "../support/software_gpu.hpp"
#include "../support/step_memory.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "portrait_retouching/export/post_pass_jobs.hpp"
#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"
#include "portrait_retouching/gpu/compute/ops/stage_b_gpu.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"
#include "portrait_retouching/skin/luma_unsharp.hpp"
#include "portrait_retouching/skin/portrait_smoothing.hpp"
#include "portrait_retouching/skin/skin_adjust.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace {

using zv::bench::elapsed_ms;

using namespace zv;

struct Photo {
  Rgb8Image bytes;
  WorkingRgb working;
  FloatMask skin;
};

// A skin-coloured gradient with a few blemish-red spots; the skin mask is a
// soft ellipse over the middle.
const Photo& photo(uint32_t w, uint32_t h) {
  static std::map<uint64_t, std::unique_ptr<Photo>> cache;
  auto& slot = cache[uint64_t(w) << 32 | h];
  if (!slot) {
    slot = std::make_unique<Photo>();
    Rgb8Image& b = slot->bytes;
    b = {w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
    slot->skin = FloatMask(h, w);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &b.data[(std::size_t(y) * w + x) * 3];
        p[0] = uint8_t(150 + 80 * x / w);
        p[1] = uint8_t(110 + 60 * y / h);
        p[2] = uint8_t(90 + 40 * ((x + y) % 97) / 97);
        if ((x / 40) % 23 == 5 && (y / 40) % 19 == 7) p[0] = 255;
        const float dx = (float(x) - w / 2.0f) / (w * 0.35f), dy = (float(y) - h / 2.0f) / (h * 0.4f);
        slot->skin.at(y, x) = std::clamp(1.5f - (dx * dx + dy * dy), 0.0f, 1.0f);
      }
    slot->working = working_rgb::from_srgb8(b);
  }
  return *slot;
}

std::shared_ptr<SessionSlot> slot(const char* id, const char* file) {
  auto s = onnx_runtime::create_session_from_file(id, inference_testing::model_path(file));
  if (!s) std::abort();
  return std::make_shared<SessionSlot>(std::move(*s));
}

skin_adjustment::SkinStageInputs inputs_for(const Photo& p) {
  skin_adjustment::SkinStageInputs in;
  in.warped_skin_mask = [&p](uint32_t, uint32_t) -> Result<FloatMask> { return p.skin; };
  return in;
}

const Photo& sized(const benchmark::State& state) { return photo(uint32_t(state.range(0)), uint32_t(state.range(1))); }

// One face whose parsing has skin over the middle of the map and a mouth
// below it; the map spans a quarter of the image's width, centred.
std::vector<bridge::FaceDetection> one_face(uint32_t width, uint32_t height) {
  auto parsing = zv::testing::parsing_record(
      {{1, zv::testing::parsing_plane([](std::size_t v, std::size_t u) {
          return (u > 150 && u < 360 && v > 80 && v < 290) ? 1.0f : 0.0f;
        })},
       {11, zv::testing::parsing_plane([](std::size_t v, std::size_t u) {
          return (u > 230 && u < 280 && v > 300 && v < 320) ? 1.0f : 0.0f;
        })}},
      float(width) / 2048.0f, float(width) * 0.375f, float(height) / 2.0f - float(width) / 8.0f);
  std::vector<bridge::FaceDetection> faces(1);
  faces[0].faceParsing = parsing;
  return faces;
}

std::shared_ptr<gpu::GpuContext> vulkan() {
  static const auto ctx = bench::create_benchmark_gpu_context(gpu::GpuBackend::Vulkan);
  return ctx;
}

void BM_Clarity(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  for (auto _ : state) benchmark::DoNotOptimize(luma_unsharp::sharpen_luma_in_mask(p.working, p.skin, 0.6f));
  memory.report(state);
}

void BM_StageBCpu(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  const auto in = inputs_for(p);
  skin_adjustment::SkinToneSettings s{0.5f, 0.3f, 0.5f, 0.2f, 0.0f, 0, 0.0f};
  for (auto _ : state) benchmark::DoNotOptimize(skin_adjustment::adjust_skin_working_rgb(in, p.working, s));
  memory.report(state);
}

void report_against_cpu(benchmark::State& state, double gpu_ms, double cpu_ms, bool bands) {
  const double n = double(state.iterations());
  state.counters["gpu_ms"] = gpu_ms / n;
  state.counters["cpu_ms"] = cpu_ms / n;
  state.counters["gpu/cpu"] = gpu_ms / cpu_ms;
  state.counters["bands"] = bands ? 1 : 0;
}

void BM_StageBGpu(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  const auto ctx = vulkan();
  if (!ctx || !ctx->stage_b) {
    state.SkipWithError("skipped: no Vulkan device");
    return;
  }
  gpu::GpuContext& c = *ctx;
  const auto in = inputs_for(p);
  const skin_adjustment::SkinToneSettings s{0.5f, 0.3f, 0.5f, 0.2f, 0.0f, 0, 0.0f};
  const bool bands = p.working.data.size() * 4 > c.max_storage_buffer_binding_size;
  double gpu_ms = 0, cpu_ms = 0;
  for (auto _ : state) {
    std::string error;
    gpu_ms += elapsed_ms([&] {
      if (bands) {
        auto out = gpu::ops::stage_b_gpu_in_bands(c, p.working, p.skin.values, p.skin.values, 0.5f, 0.3f, 0.2f,
                                                  0.0f, std::nullopt);
        if (!out.ok()) error = out.message();
        benchmark::DoNotOptimize(out);
        return;
      }
      auto out = gpu::ops::stage_b_gpu(c, p.working, p.skin.values, p.skin.values, 0.5f, 0.3f, 0.2f, 0.0f,
                                       std::nullopt);
      if (!out.ok()) {
        error = out.message();
        return;
      }
      benchmark::DoNotOptimize(gpu::read_back_working_rgb(c.device, c.device.create_encoder(), out->buffer,
                                                          out->byte_length, p.working.width, p.working.height,
                                                          gpu::ImageEncoding::Srgb01, "bench_staging"));
    });
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    cpu_ms += elapsed_ms([&] { benchmark::DoNotOptimize(skin_adjustment::adjust_skin_working_rgb(in, p.working, s)); });
  }
  report_against_cpu(state, gpu_ms, cpu_ms, bands);
  memory.report(state);
}

void BM_UnifyParams(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  const auto faces = one_face(p.working.width, p.working.height);
  skin_adjustment::SkinStageInputs in = inputs_for(p);
  in.faces = faces;
  for (auto _ : state)
    benchmark::DoNotOptimize(skin_adjustment::adjust_skin_tone_cpu(in, p.working, p.skin, 0.6f));
  memory.report(state);
}

// The export chain's teeth pass: the mask on the CPU, then image and mask
// up, the pass, and the image back; above the binding limit the rows of
// the teeth's rectangle go up in bands into a copy of the image.
void BM_TeethGpu(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  const auto ctx = vulkan();
  if (!ctx || !ctx->teeth_eyes) {
    state.SkipWithError("skipped: no Vulkan device with the teeth kernel");
    return;
  }
  gpu::GpuDevice& device = ctx->device;
  const auto faces = one_face(p.working.width, p.working.height);
  const uint64_t bytes = p.working.data.size() * 4;
  const bool bands = bytes > ctx->max_storage_buffer_binding_size;
  double gpu_ms = 0, cpu_ms = 0;
  for (auto _ : state) {
    std::string error;
    gpu_ms += elapsed_ms([&] {
      const auto job = retouch_export::teeth_job(faces, p.working, 0.8f);
      if (!job) {
        error = "no teeth";
        return;
      }
      if (bands) {
        auto out = gpu::ops::roi_pass_in_bands(*ctx, ctx->teeth_eyes->teeth_whiten_pp, p.working, job->mask, job->roi);
        if (!out.ok()) error = out.message();
        benchmark::DoNotOptimize(out);
        return;
      }
      gpu::GpuBuffer image = device.create_buffer(gpu::BufferKind::Frame, bytes, "bench_teeth_image");
      gpu::GpuBuffer mask = device.create_buffer(gpu::BufferKind::Input, job->mask.size() * 4, "bench_teeth_mask");
      device.write_buffer(image, std::span<const float>(p.working.data));
      device.write_buffer(mask, std::span<const float>(job->mask));
      gpu::CommandEncoder encoder = device.create_encoder();
      auto pass = gpu::ops::encode_roi_pass(device, encoder, ctx->teeth_eyes->teeth_whiten_pp, image, mask, job->roi,
                                            gpu::ops::roi_post_workgroups(p.working.width, p.working.height));
      if (!pass.ok()) {
        error = pass.message();
        return;
      }
      benchmark::DoNotOptimize(gpu::read_back_f32(device, std::move(encoder), image, bytes, gpu::ReadbackForm::Image,
                                                  "bench_teeth_staging"));
    });
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    cpu_ms += elapsed_ms([&] { benchmark::DoNotOptimize(teeth_adjustment::whiten_teeth_cpu(faces, p.working, 0.8f)); });
  }
  report_against_cpu(state, gpu_ms, cpu_ms, bands);
  memory.report(state);
}

void BM_Teeth(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  const auto faces = one_face(p.working.width, p.working.height);
  for (auto _ : state) benchmark::DoNotOptimize(teeth_adjustment::whiten_teeth_cpu(faces, p.working, 0.8f));
  memory.report(state);
}

void BM_FlawRemoval(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  static auto detection = slot("flaw_detection", "flaw_detection.onnx");
  static auto inpainting = slot("flaw_inpainting", "flaw_inpainting.onnx");
  for (auto _ : state) benchmark::DoNotOptimize(flaw_removal::find_flaw_pixels(p.bytes, *detection, *inpainting));
  memory.report(state);
}

void BM_PortraitLayerAndBlend(benchmark::State& state) {
  const Photo& p = sized(state);
  const bench::StepMemory memory;
  static auto generator = slot("portrait_generator", "portrait_generator.onnx");
  // The export blends over its own photo; here over a copy kept across the
  // iterations, so that each blends the same kind of pixels.
  WorkingRgb image = p.working;
  for (auto _ : state) {
    auto layer = abpn_smoothing::smooth_with_portrait_generator(*generator, p.bytes);
    if (!layer.ok()) {
      state.SkipWithError(layer.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(abpn_smoothing::blend_body_smoothing(image, *layer, 0.7f, p.skin).ok());
  }
  memory.report(state);
}

// A tenth of each side in the smoke run.
const int64_t kSmall = zv::bench::smoke_or(1, 10);
#define ZV_SIZES ->Args({2000 / kSmall, 1500 / kSmall})->Args({6000 / kSmall, 4000 / kSmall})->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(2))
BENCHMARK(BM_Clarity) ZV_SIZES;
BENCHMARK(BM_StageBCpu) ZV_SIZES;
BENCHMARK(BM_StageBGpu) ZV_SIZES;
BENCHMARK(BM_UnifyParams) ZV_SIZES;
BENCHMARK(BM_Teeth) ZV_SIZES;
BENCHMARK(BM_TeethGpu) ZV_SIZES;
BENCHMARK(BM_FlawRemoval) ZV_SIZES;
BENCHMARK(BM_PortraitLayerAndBlend) ZV_SIZES;

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv, {{"gpu/cpu", "GPU / CPU"}},
                                                "none is set for the skin steps; on a software device the GPU "
                                                "ratio is only a figure");
}
