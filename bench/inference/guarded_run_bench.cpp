// Guarded inference (registry slot, lock, fault guard, GPU fallback checks)
// against a bare ONNX Runtime session on the same small convolution model
// and input. The "ratio" counter is guarded time over bare time.
#include <benchmark/benchmark.h>
#include "../support/stand_in_models.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/inference/guarded_run.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/system/system_info.hpp"

namespace {

std::string conv_model() { return zv::bench::stand_in_models_dir() + "/conv.onnx"; }

// Holds what both paths share. The input has 3 × 64 × 64 = 12288 floats, exactly what the shape 1
// × 3 × 64 × 64 needs; change the two together.
struct Fixture {
  std::vector<float> input = std::vector<float>(3 * 64 * 64, 0.5f);
  std::vector<int64_t> shape{1, 3, 64, 64};
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::unique_ptr<Ort::Session> bare;
  zv::SlotPtr slot;

  // Loads the same model file twice, once as a bare CPU session and once through the registry,
  // where "face_parsing" serves as the key. The load must come before the handle is fetched,
  // because the slot is read from it directly.
  Fixture() {
    Ort::SessionOptions options;
    (void)zv::onnx_runtime::configure_session_builder(options, zv::EpKind::Cpu, false);
    bare = std::make_unique<Ort::Session>(zv::onnx_runtime::env(), conv_model().c_str(), options);
    if (!zv::api::load_model("face_parsing", conv_model(), "").ok()) std::abort();
    slot = zv::model_registry::get_model_handle("face_parsing")->slot;
  }

  void run_bare() {
    const char* in[] = {"input"};
    const char* out[] = {"output"};
    // The tensor borrows the input buffer instead of copying it, so the vector must stay alive and
    // unresized during the run.
    Ort::Value v = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size());
    auto r = bare->Run(Ort::RunOptions{nullptr}, in, &v, 1, out, 1);
    benchmark::DoNotOptimize(r.front().GetTensorData<float>());
  }

  void run_guarded() {
    // The tensor is created inside the callback, so each call of it gets its own. The bare path
    // creates one per run too, which keeps that cost on both sides of the ratio.
    auto r = zv::model_registry::run_with_ep_fallback("face_parsing", *slot, [&](zv::OnnxSession& s) {
      std::vector<Ort::Value> values;
      values.push_back(
          Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size()));
      return s.run(values);
    });
    if (!r.ok()) std::abort();
    benchmark::DoNotOptimize(r->front().GetTensorData<float>());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BareSession(benchmark::State& state) {
  for (auto _ : state) fixture().run_bare();
}

void BM_GuardedRun(benchmark::State& state) {
  for (auto _ : state) fixture().run_guarded();
}

// Both paths in alternation, so load on the machine hits them alike.
void BM_GuardedOverBare(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  // The braces matter: without them the durations would start with indeterminate values.
  clock::duration bare{}, guarded{};
  for (auto _ : state) {
    auto t0 = clock::now();
    fixture().run_bare();
    auto t1 = clock::now();
    fixture().run_guarded();
    auto t2 = clock::now();
    bare += t1 - t0;
    guarded += t2 - t1;
  }
  // Divides the sums instead of averaging the ratios, so one short, noisy iteration weighs little.
  // 1.05 s guarded over 1.00 s bare gives 1.05.
  state.counters["ratio"] = std::chrono::duration<double>(guarded).count() / std::chrono::duration<double>(bare).count();
}

}  // namespace

BENCHMARK(BM_BareSession)->Unit(benchmark::kMicrosecond)->Apply(zv::bench::min_time<500>);
BENCHMARK(BM_GuardedRun)->Unit(benchmark::kMicrosecond)->Apply(zv::bench::min_time<500>);
BENCHMARK(BM_GuardedOverBare)->Unit(benchmark::kMicrosecond)->Apply(zv::bench::min_time<2000>);
// Only BM_GuardedOverBare sets "ratio"; the goal of 1.1 allows the guards a tenth of the bare
// time.
int main(int argc, char** argv) {
  return zv::bench::run_printing_counter_ratios(argc, argv, {{"ratio", "guarded run / bare session", 1.1}});
}
