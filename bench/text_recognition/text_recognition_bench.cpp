// Text recognition with the real models from the set-up: one name card, and
// a batch of 50, on every core the process may use and confined to 2 of them
// (the process's CPU affinity and the data-parallel pool; the models are
// loaded again after each change so their threads start inside it), timed
// on warm sessions.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>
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

// The processors the process was started with.
const cpu_set_t& allowed() {
  static const cpu_set_t set = [] {
    cpu_set_t s;
    CPU_ZERO(&s);
    sched_getaffinity(0, sizeof s, &s);
    return s;
  }();
  return set;
}

int all_cores() { return CPU_COUNT(&allowed()); }

// Confines the process to `cores` of the processors it may use (all of them
// as they were given, without pinning, when `cores` is every one) and
// reloads the models so that their threads start inside that set.
bool prepare(int cores) {
  const auto& models = testing_models::real_ocr_models();
  if (!models) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0, taken = 0; i < CPU_SETSIZE && taken < cores; ++i)
    if (CPU_ISSET(i, &allowed())) CPU_SET(i, &set), ++taken;
  sched_setaffinity(0, sizeof set, cores >= all_cores() ? &allowed() : &set);
  set_parallel_threads(std::min(cores, all_cores()));
  model_registry::release_ocr();
  OcrLiteConfig c;
  c.det_server_path = c.det_mobile_path = models->detector;
  c.cls_path = models->classifier;
  c.rec_server_path = c.rec_mobile_path = models->recogniser;
  if (!api::load_ocr(c).ok()) return false;
  // One untimed run: the figures are those of warm sessions.
  return ocr::ocr_detect_image(card_path(), false).ok();
}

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

// Every core first: the data-parallel pool keeps the smallest worker count
// it has seen, so a run confined to 2 cores would hold back the later ones.
BENCHMARK(BM_NameCard)->Arg(all_cores())->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Batch50)->Arg(all_cores())->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
