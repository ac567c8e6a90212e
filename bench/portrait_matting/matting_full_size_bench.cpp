// The cut-out of a camera-like 24-megapixel photo with the set-up's real
// matting network: infer_matting_mask (stretch to the network's side, the
// run, the mask back onto the photo) beside the bare network run on the
// same prepared input in the same process (goal: at most 1.3 x), and the
// full-size postprocess and background composite that follow it in the
// file operation, for their share.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/model_registry.hpp"
#include "portrait_matting/background.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/postprocess.hpp"

namespace {

using namespace zv;
using namespace zv::portrait_matting;

const std::string kModel = std::string(ZV_REAL_MODELS_DIR) + "/portrait_matting.onnx";

const DecodedImage& photo() {
  static const DecodedImage decoded = [] {
    const bench::PhotoFixture& f = bench::camera_like_jpeg();
    bench::print_fixture("camera-like JPEG", f);
    auto d = image_utils::open_image(f.path);
    if (!d.ok()) bench::fixture_failed(d.message());
    return std::move(*d);
  }();
  return decoded;
}

// Loaded, warmed up as the program does before its first photo, and run
// once on the photo untimed: the warm-up's trim hands memory back, and the
// first run that faults it in again belongs to neither case.
bool load_real_model() {
  static const bool loaded = [] {
    if (!std::filesystem::exists(kModel) || !api::load_model(kModelId, kModel, "").ok() ||
        !warmup_portrait_matting().ok()) {
      return false;
    }
    auto handle = portrait_matting_handle();
    return handle.ok() && infer_matting_mask(*handle, photo()).ok();
  }();
  return loaded;
}

void BM_InferMattingMask(benchmark::State& state) {
  if (!load_real_model()) return state.SkipWithError(("skipped: no real matting model at " + kModel).c_str());
  auto handle = portrait_matting_handle();
  const DecodedImage& source = photo();
  for (auto _ : state) {
    state.PauseTiming();
    DecodedImage copy = source;
    state.ResumeTiming();
    auto cut = infer_matting_mask(*handle, std::move(copy));
    if (!cut.ok()) return state.SkipWithError(cut.message().c_str());
    benchmark::DoNotOptimize(cut->data.data());
  }
}
BENCHMARK(BM_InferMattingMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The network alone on the input infer_matting_mask prepares.
void BM_BareModelRun(benchmark::State& state) {
  if (!load_real_model()) return state.SkipWithError(("skipped: no real matting model at " + kModel).c_str());
  auto handle = portrait_matting_handle();
  const uint32_t side = handle->input_width;
  std::vector<float> input = matting_input(photo(), side);
  const std::vector<int64_t> shape{1, 3, int64_t(side), int64_t(side)};
  const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  for (auto _ : state) {
    auto ran = model_registry::run_with_ep_fallback(kModelId, *handle->slot, [&](OnnxSession& s) -> Status {
      std::vector<Ort::Value> inputs;
      inputs.push_back(Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size()));
      auto out = s.run(inputs);
      if (!out.ok()) return out.error();
      benchmark::DoNotOptimize(out->data());
      return ok_status();
    });
    if (!ran.ok()) return state.SkipWithError(ran.message().c_str());
  }
}
BENCHMARK(BM_BareModelRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

RgbaImage cut_out() {
  const Rgb8Image rgb = to_rgb8(photo());
  MattingMask mask{64, 64, std::vector<float>(64 * 64)};
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) mask.values[y * 64 + x] = (x > 16 && x < 48 && y > 12) ? 1.f : 0.f;
  return compose_rgba(rgb, mask);
}

void BM_Postprocess(benchmark::State& state) {
  const RgbaImage cut = cut_out();
  for (auto _ : state) {
    state.PauseTiming();
    RgbaImage work = cut;
    state.ResumeTiming();
    RgbaImage out = postprocess_matting_output(std::move(work), 0.3f);
    benchmark::DoNotOptimize(out.data.data());
  }
}
BENCHMARK(BM_Postprocess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CompositeLinearGradient(benchmark::State& state) {
  const RgbaImage cut = cut_out();
  MattingBackground bg{255, 255, 255, 60, 140, 220, {}, {}, {}, 30.f};
  for (auto _ : state) {
    Rgb8Image out = composite_rgb(cut, background_kind(bg), Rgb{255, 255, 255}, bg, SubjectTransform{});
    benchmark::DoNotOptimize(out.data.data());
  }
}
BENCHMARK(BM_CompositeLinearGradient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("infer_matting_mask / bare model run, 24 MP, real matting model",
                          reporter.realRatio("BM_InferMattingMask", "BM_BareModelRun"), 1.3);
    zv::bench::print_ratio("postprocess / bare model run, 24 MP",
                           reporter.realRatio("BM_Postprocess", "BM_BareModelRun"));
    zv::bench::print_ratio("linear-gradient composite / bare model run, 24 MP",
                           reporter.realRatio("BM_CompositeLinearGradient", "BM_BareModelRun"));
  });
}
