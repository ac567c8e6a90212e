// Images to PDF on camera-like 24-megapixel photos: the engine's merged
// document beside Pillow doing the same decode, Triangle resize to 4096
// pixels and quality-90 4:4:4 JPEG encode of every photo in one process a
// processor (python3-pil, in the same run; it writes no PDF, so the anchor
// is the lighter side). Goal: at most 1.0. The peak memory of the export
// is printed beside it. ZV_PDF_BENCH_PHOTOS changes the count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/textured_photo.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "bridge/stream_sink.hpp"
#include "common/image/operations/image_to_pdf.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// Each photo as the engine prepares it, one process a processor.
constexpr const char* kPillowScript = R"(
import io, os, sys
from multiprocessing import Pool
from PIL import Image

def prepare(path):
    im = Image.open(path)
    im = im.convert("RGB")
    w, h = im.size
    longest = max(w, h)
    if longest > 4096:
        f = 4096 / longest
        im = im.resize((max(1, round(w * f)), max(1, round(h * f))), Image.BILINEAR)
    out = io.BytesIO()
    im.save(out, "JPEG", quality=90, subsampling=0)
    return len(out.getvalue())

if __name__ == "__main__":
    with Pool(len(os.sched_getaffinity(0))) as pool:
        sizes = pool.map(prepare, sys.argv[1:], chunksize=1)
    print(len(sizes), sum(sizes))
)";

std::string bench_dir() {
  static const std::string d = zv::bench::bench_folder("image_to_pdf_bench");
  return d;
}

// The fixture under several names, so every page is its own file.
const std::vector<std::string>& photos() {
  static const std::vector<std::string> list = [] {
    const zv::bench::PhotoFixture& f = zv::bench::camera_like_jpeg();
    zv::bench::print_fixture("camera-like JPEG", f);
    const char* env = std::getenv("ZV_PDF_BENCH_PHOTOS");
    const int n = env && *env ? std::max(1, std::atoi(env)) : zv::bench::smoke_or(10, 2);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const std::string p = bench_dir() + "/photo_" + std::to_string(i) + ".jpg";
      if (!fs::exists(p)) fs::copy_file(f.path, p);
      out.push_back(p);
    }
    return out;
  }();
  return list;
}

void BM_EngineImagesToPdf(benchmark::State& state) {
  const auto& inputs = photos();
  const std::string out = bench_dir() + "/engine.pdf";
  zv::bench::StepMemory memory;
  for (auto _ : state) {
    const zv::bridge::StreamSink sink(1);  // no listener
    auto s = zv::image_to_pdf::export_images_to_pdf(inputs, out, {0, 0, 0, 0}, sink);
    if (!s) return state.SkipWithError(s.message().c_str());
  }
  memory.report(state);
  state.counters["photos"] = double(inputs.size());
}
BENCHMARK(BM_EngineImagesToPdf)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_PillowSameWork(benchmark::State& state) {
  const auto& inputs = photos();
  if (!fs::exists(kPython)) return state.SkipWithError("skipped: /usr/bin/python3 is not installed");
  for (auto _ : state) {
    std::vector<std::string> argv{kPython, "-c", kPillowScript};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    auto run = zv::bench::run_program(argv, bench_dir() + "/pillow.txt");
    if (run.exitCode != 0) return state.SkipWithError(("skipped: Pillow: " + run.output).c_str());
  }
  state.counters["photos"] = double(inputs.size());
}
BENCHMARK(BM_PillowSameWork)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("images to PDF time / Pillow decode-resize-encode, one process a processor",
                          reporter.realRatio("BM_EngineImagesToPdf", "BM_PillowSameWork"), 1.0);
  });
}
