// Text recognition with the real models from the set-up: one name card, and
// a batch of 50, confined to 2 cores and to all of them (the process's CPU
// affinity and the data-parallel pool; the models are loaded again after
// each change so their threads start inside it).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/inference/ocr/ocr_loader.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "face_cluster/ocr/ocr_batch.hpp"
#include "face_cluster/ocr/run_det_rec.hpp"
#include "model/real_ocr_models.h"

namespace {

using namespace zv;

const std::string& card_path() {
  static const std::string path = [] {
    const std::string out = std::string(ZV_TEST_TMP_DIR) + "/bench_name_card.png";
    const std::string cmd = std::string("mkdir -p '") + ZV_TEST_TMP_DIR + "' && /usr/bin/python3 '" + ZV_SOURCE_DIR +
                            "/engine/src/face_cluster/ocr/write_name_card.py' '" + out +
                            "' 张伟 李娜 '高三（2）班' 2024年6月18日";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return out;
  }();
  return path;
}

// Confines the process to the first `cores` processors and reloads the models.
bool prepare(int cores) {
  const auto& models = testing_models::real_ocr_models();
  if (!models) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < cores; ++i) CPU_SET(i, &set);
  sched_setaffinity(0, sizeof set, &set);
  set_parallel_threads(cores);
  model_registry::release_ocr();
  OcrLiteConfig c;
  c.det_server_path = c.det_mobile_path = models->detector;
  c.cls_path = models->classifier;
  c.rec_server_path = c.rec_mobile_path = models->recogniser;
  return api::load_ocr(c).ok();
}

int all_cores() { return int(std::thread::hardware_concurrency()); }

void BM_NameCard(benchmark::State& state) {
  if (!prepare(int(state.range(0)))) return state.SkipWithError(testing_models::kRealOcrModelsMissing);
  for (auto _ : state) {
    auto lines = ocr::ocr_detect_image(card_path(), false);
    if (!lines.ok() || lines->size() != 4) return state.SkipWithError("the card was not read");
    benchmark::DoNotOptimize(lines);
  }
}

void BM_Batch50(benchmark::State& state) {
  if (!prepare(int(state.range(0)))) return state.SkipWithError(testing_models::kRealOcrModelsMissing);
  const std::vector<std::string> paths(50, card_path());
  for (auto _ : state) {
    auto json = ocr::detect_batch(paths, false, {});
    if (!json.ok()) return state.SkipWithError("the batch failed");
    benchmark::DoNotOptimize(json);
  }
  state.counters["images/s"] = benchmark::Counter(50.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_NameCard)->Arg(2)->Arg(all_cores())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Batch50)->Arg(2)->Arg(all_cores())->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
