// The anchor of the engine's model benchmarks: a made model in a bare ONNX
// Runtime session, configured and threaded as the engine's own sessions are
// (the engine's environment and its pool), and one run of it on a tensor
// prepared beforehand, without the engine's guards, locks or decoding.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/inference/session_slot.hpp"

namespace zv::bench {

// Null when the session options cannot be set for `ep`. With the engine's
// `model_id`, its sessions' allocation choice too (some run without the CPU
// arena): a bare run on an arena would skip the allocations the engine's
// runs of that model make.
inline std::unique_ptr<Ort::Session> bare_session(const std::filesystem::path& path, EpKind ep,
                                                  std::string_view model_id = {}) {
  Ort::SessionOptions options;
  if (!onnx_runtime::configure_session_builder(options, ep, true).ok()) return nullptr;
  if (onnx_runtime::arena_holds_peak(model_id)) options.DisableCpuMemArena();
  return std::make_unique<Ort::Session>(onnx_runtime::env(), path.c_str(), options);
}

// The first `outputs` outputs of one run on `input` (read in place).
inline std::vector<Ort::Value> run_bare(Ort::Session& s, FloatTensor& input, size_t outputs) {
  Ort::AllocatorWithDefaultOptions alloc;
  const auto in_name = s.GetInputNameAllocated(0, alloc);
  std::vector<Ort::AllocatedStringPtr> names;
  std::vector<const char*> out_names;
  for (size_t i = 0; i < outputs; ++i) {
    names.push_back(s.GetOutputNameAllocated(i, alloc));
    out_names.push_back(names.back().get());
  }
  const char* in_names[] = {in_name.get()};
  const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  Ort::Value value = Ort::Value::CreateTensor<float>(memory, input.data.data(), input.data.size(),
                                                     input.shape.data(), input.shape.size());
  return s.Run(Ort::RunOptions{nullptr}, in_names, &value, 1, out_names.data(), outputs);
}

// The engine's run and the anchor's in turn each iteration (the machine is
// shared), each a callable returning whether it worked; the iteration's time
// is the engine's. Sets the counters engine_ms, bare_ms and ratio from the
// fastest run of each side. False, the benchmark skipped with why, when a
// run fails.
template <typename EngineRun, typename BareRun>
bool time_against_bare(benchmark::State& state, EngineRun&& engine, BareRun&& bare) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  double engine_best = 1e300, bare_best = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!engine()) {
      state.SkipWithError("the engine failed");
      return false;
    }
    const double engine_ms = ms(t0);
    const auto t1 = Clock::now();
    if (!bare()) {
      state.SkipWithError("a bare run failed");
      return false;
    }
    engine_best = std::min(engine_best, engine_ms);
    bare_best = std::min(bare_best, ms(t1));
    state.SetIterationTime(engine_ms / 1000.0);
  }
  state.counters["engine_ms"] = engine_best;
  state.counters["bare_ms"] = bare_best;
  state.counters["ratio"] = engine_best / bare_best;
  return true;
}

}  // namespace zv::bench
