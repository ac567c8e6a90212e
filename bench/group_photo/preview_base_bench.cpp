// The group-photo preview base: a cold decode (slot emptied first) of a
// 24- and a 100-megapixel JPEG against TurboJPEG decoding the same file at
// the same scale in the same run (goal: ratio ≤ 1.15), and a warm call that
// finds the photo in the slot (goal: ≤ 0.01 of the cold decode). Counters:
// both times in milliseconds and the ratios.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "../support/textured_photo.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "optimal_group_photo/preview_base.hpp"

namespace {

using namespace zv;
using namespace zv::optimal_group_photo;
using zv::bench::elapsed_ms;

// A photo-like picture (gradients and fine texture) written once.
std::string photo(uint32_t w, uint32_t h) {
  const std::string path =
      zv::bench::bench_folder("preview_base") + "/group_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg";
  if (!std::filesystem::exists(path)) zv::bench::write_photo_jpeg(zv::bench::textured_photo(w, h), path);
  return path;
}

void empty_slot() {
  PreviewBaseSlot& slot = init_preview_base_slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.entry.reset();
}

// TurboJPEG alone: the file read and decoded at the preview's scale.
void turbojpeg_at_preview_scale(const std::string& path, uint32_t w, uint32_t h) {
  auto bytes = image_utils::read_file_bytes(path);
  const uint32_t d = image_utils::choose_scale_denominator(std::max(w, h), preview_long_edge(w, h));
  tjhandle tj = tjInitDecompress();
  const int sw = int((w + d - 1) / d), sh = int((h + d - 1) / d);
  std::vector<uint8_t> rgb(std::size_t(sw) * sh * 3);
  tjDecompress2(tj, bytes->data(), bytes->size(), rgb.data(), sw, sw * 3, sh, TJPF_RGB, 0);
  tjDestroy(tj);
  benchmark::DoNotOptimize(rgb.data());
}

// The preview base of a photo: pixels of a size within the preview's long edge.
bool preview_sane(benchmark::State& state, const std::string& path, uint32_t w, uint32_t h) {
  auto preview = decode_ogp_preview(path);
  if (preview && preview->image && preview->image->width > 0 &&
      std::max(preview->image->width, preview->image->height) <= std::max(preview_long_edge(w, h), 1u) &&
      preview->image->bytes.size() >= std::size_t(preview->image->width) * preview->image->height * 3)
    return true;
  state.SkipWithError(("no sane preview base of " + path).c_str());
  return false;
}

void BM_PreviewBaseColdVsTurboJpeg(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const std::string path = photo(w, h);
  double ours = 0, turbo = 0;
  for (auto _ : state) {
    empty_slot();
    ours += elapsed_ms([&] { benchmark::DoNotOptimize(decode_ogp_preview(path)); });
    turbo += elapsed_ms([&] { turbojpeg_at_preview_scale(path, w, h); });
  }
  if (!preview_sane(state, path, w, h)) return;
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["turbojpeg_ms"] = turbo / n;
  state.counters["ratio"] = ours / turbo;
}
BENCHMARK(BM_PreviewBaseColdVsTurboJpeg)
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400)})
    ->Args({zv::bench::smoke_or(12240, 1224), zv::bench::smoke_or(8160, 816)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(zv::bench::min_time<2000>);

void BM_PreviewBaseWarmHit(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const std::string path = photo(w, h);
  empty_slot();
  const double cold = elapsed_ms([&] { benchmark::DoNotOptimize(decode_ogp_preview(path)); });
  double warm = 0;
  for (auto _ : state) warm += elapsed_ms([&] { benchmark::DoNotOptimize(decode_ogp_preview(path)); });
  if (!preview_sane(state, path, w, h)) return;
  const double n = double(state.iterations());
  state.counters["warm_ms"] = warm / n;
  state.counters["cold_ms"] = cold;
  state.counters["ratio"] = warm / n / cold;
}
BENCHMARK(BM_PreviewBaseWarmHit)
    ->Args({zv::bench::smoke_or(6000, 600), zv::bench::smoke_or(4000, 400)})
    ->Args({zv::bench::smoke_or(12240, 1224), zv::bench::smoke_or(8160, 816)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(zv::bench::min_time<500>);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    for (const auto& [run, figures] : reporter.runs()) {
      const auto it = figures.counters.find("ratio");
      if (it == figures.counters.end()) continue;
      // The warm call against the cold decode; the cold decode against TurboJPEG.
      const bool warm = run.rfind("BM_PreviewBaseWarmHit", 0) == 0;
      const std::string what = run + (warm ? ": warm call / cold decode" : ": cold decode / TurboJPEG at the same scale");
      zv::bench::print_goal(what.c_str(), it->second, warm ? 0.01 : 1.15);
    }
  });
}
