// The skin steps on a 2000-pixel (2000 × 1500) and a 24-megapixel
// (6000 × 4000) photo: clarity, CPU stage B, teeth, blemish removal and the
// portrait-generator layer and blend, and stage B on the GPU beside its CPU
// twin. Model steps run the small stand-in models, whose own cost is a few
// element-wise operations per run, so their time is the step's own work.
// Each line reports the wall time per run (ms) and the process's peak
// resident memory so far, in MiB.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "common/inference/onnx_runtime.hpp"
#include "portrait_retouching/gpu/compute/ops/stage_b_gpu.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"
#include "portrait_retouching/skin/luma_unsharp.hpp"
#include "portrait_retouching/skin/portrait_smoothing.hpp"
#include "portrait_retouching/skin/skin_adjust.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace {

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

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

std::string models_dir() {
  static const std::string dir = [] {
    const std::string out = std::string(ZV_TEST_TMP_DIR) + "/skin_models";
    const std::string cmd = "mkdir -p '" + out + "' && /usr/bin/python3 " + ZV_SOURCE_DIR +
                            "/engine/src/common/inference/testing/make_test_models.py '" + out + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return out;
  }();
  return dir;
}

std::shared_ptr<SessionSlot> slot(const char* id, const char* file) {
  auto s = onnx_runtime::create_session_from_file(id, models_dir() + "/" + file);
  if (!s) std::abort();
  return std::make_shared<SessionSlot>(std::move(*s));
}

skin_adjustment::SkinStageInputs inputs_for(const Photo& p) {
  skin_adjustment::SkinStageInputs in;
  in.warped_skin_mask = [&p](uint32_t, uint32_t) -> Result<FloatMask> { return p.skin; };
  return in;
}

void finish(benchmark::State& state) { state.counters["peak_MiB"] = peak_mib(); }

const Photo& sized(const benchmark::State& state) { return photo(uint32_t(state.range(0)), uint32_t(state.range(1))); }

void BM_Clarity(benchmark::State& state) {
  const Photo& p = sized(state);
  for (auto _ : state) benchmark::DoNotOptimize(luma_unsharp::sharpen_luma_in_mask(p.working, p.skin, 0.6f));
  finish(state);
}

void BM_StageBCpu(benchmark::State& state) {
  const Photo& p = sized(state);
  const auto in = inputs_for(p);
  skin_adjustment::SkinToneSettings s{0.5f, 0.3f, 0.5f, 0.2f, 0.0f, 0, 0.0f};
  for (auto _ : state) benchmark::DoNotOptimize(skin_adjustment::adjust_skin_working_rgb(in, p.working, s));
  finish(state);
}

void BM_StageBGpu(benchmark::State& state) {
  const Photo& p = sized(state);
  static auto ctx = gpu::create_gpu_context(gpu::GpuBackend::Vulkan);
  if (!ctx.ok() || !(*ctx)->stage_b) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  gpu::GpuContext& c = **ctx;
  for (auto _ : state) {
    auto out = gpu::ops::stage_b_gpu(c, p.working, p.skin.values, p.skin.values, 0.5f, 0.3f, 0.2f, 0.0f,
                                     std::nullopt);
    if (!out.ok()) {
      state.SkipWithError(out.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(gpu::read_back_working_rgb(c.device, c.device.create_encoder(), out->buffer,
                                                        out->byte_length, p.working.width, p.working.height,
                                                        gpu::ImageEncoding::Srgb01, "bench_staging"));
  }
  finish(state);
}

void BM_Teeth(benchmark::State& state) {
  const Photo& p = sized(state);
  const uint32_t w = p.working.width;
  // A mouth of a tenth of the width, in map cells scaled to the image.
  const float s = float(w) / 512.0f;
  auto parsing = zv::testing::parsing_record(
      {{11, zv::testing::parsing_plane([](std::size_t v, std::size_t u) {
          return (u > 230 && u < 280 && v > 300 && v < 320) ? 1.0f : 0.0f;
        })}},
      s);
  std::vector<bridge::FaceDetection> faces(1);
  faces[0].faceParsing = parsing;
  for (auto _ : state) benchmark::DoNotOptimize(teeth_adjustment::whiten_teeth_cpu(faces, p.working, 0.8f));
  finish(state);
}

void BM_FlawRemoval(benchmark::State& state) {
  const Photo& p = sized(state);
  static auto detection = slot("flaw_detection", "flaw_detection.onnx");
  static auto inpainting = slot("flaw_inpainting", "flaw_inpainting.onnx");
  for (auto _ : state) benchmark::DoNotOptimize(flaw_removal::remove_flaws(p.bytes, *detection, *inpainting));
  finish(state);
}

void BM_PortraitLayerAndBlend(benchmark::State& state) {
  const Photo& p = sized(state);
  static auto generator = slot("portrait_generator", "portrait_generator.onnx");
  for (auto _ : state) {
    auto layer = abpn_smoothing::smooth_with_portrait_generator(*generator, p.bytes);
    if (!layer.ok()) {
      state.SkipWithError(layer.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(abpn_smoothing::blend_body_smoothing(p.working, *layer, 0.7f, p.skin));
  }
  finish(state);
}

#define ZV_SIZES ->Args({2000, 1500})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->Iterations(2)
BENCHMARK(BM_Clarity) ZV_SIZES;
BENCHMARK(BM_StageBCpu) ZV_SIZES;
BENCHMARK(BM_StageBGpu) ZV_SIZES;
BENCHMARK(BM_Teeth) ZV_SIZES;
BENCHMARK(BM_FlawRemoval) ZV_SIZES;
BENCHMARK(BM_PortraitLayerAndBlend) ZV_SIZES;

}  // namespace

BENCHMARK_MAIN();
