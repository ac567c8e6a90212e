// The batch tools' engine work against ImageMagick in the same run:
// target-size compression of many camera-like photos to 1 MB against
// `convert in.jpg -define jpeg:extent=1MB out.jpg` (time, and how many
// outputs land within 90-100 % of the target), and one merged PDF of many
// photos against `convert *.jpg -quality 90 out.pdf` (time and peak RSS).
// ZV_TOOLS_BENCH_PHOTOS and ZV_TOOLS_BENCH_PDF_PHOTOS change the counts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/textured_photo.hpp"
#include "../support/magick_policy.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "bridge/stream_sink.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/operations/compress_tool.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/operations/image_to_pdf.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kTargetBytes = 1024 * 1024;

int env_count(const char* name, int full, int small) {
  const char* v = std::getenv(name);
  if (v && *v) return std::max(1, std::atoi(v));
  return zv::bench::smoke_or(full, small);
}

std::string tools_dir() {
  static const std::string d = zv::bench::bench_folder("compress_pdf_tools_bench");
  return d;
}

// `count` camera-like JPEGs of w x h, each with its own shift of the pixels,
// named by their size and checked to be that size.
std::vector<std::string> camera_photos(const std::string& folder, int count, uint32_t w, uint32_t h) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  zv::Rgb8Image base = zv::bench::camera_like_pixels(w, h);
  for (int i = 0; i < count; ++i) {
    const std::string p = folder + "/" + zv::bench::sized_name("photo_" + std::to_string(1000 + i), w, h, ".jpg");
    if (!fs::exists(p)) {
      zv::Rgb8Image shifted = base;
      for (size_t k = 0; k < shifted.data.size(); k += 3) shifted.data[k] = uint8_t(shifted.data[k] + i * 3);
      auto jpeg = zv::image_utils::encode_jpeg(shifted, zv::bench::kFixtureJpegQuality, 2);
      if (!jpeg) zv::bench::fixture_failed("JPEG encode: " + jpeg.error().message);
      if (!zv::image_ops::write_output_file(p, *jpeg)) zv::bench::fixture_failed("cannot write " + p);
    }
    zv::bench::require_size(p, w, h);
    paths.push_back(p);
  }
  return paths;
}

const std::vector<std::string>& compress_inputs() {
  static const auto list = camera_photos(tools_dir() + "/compress_in", env_count("ZV_TOOLS_BENCH_PHOTOS", 50, 2),
                                         zv::bench::fixture_width(), zv::bench::fixture_height());
  return list;
}

const std::vector<std::string>& pdf_inputs() {
  static const auto list = camera_photos(tools_dir() + "/pdf_in", env_count("ZV_TOOLS_BENCH_PDF_PHOTOS", 200, 3),
                                         zv::bench::smoke_or(3000u, 600u), zv::bench::smoke_or(2000u, 400u));
  return list;
}

// ImageMagick's convert, by its full path (no shell, no search); empty when
// it is not installed.
std::string convert_program() {
  for (const char* p : {"/usr/bin/convert", "/usr/local/bin/convert"})
    if (fs::exists(p)) return p;
  return {};
}

// Where a case writes, apart for the smoke run's sizes, so that a smoke run
// beside a full one never empties the folder the full run is writing.
std::string output_path(const std::string& stem, const std::string& ext) {
  return tools_dir() + "/" + zv::bench::sized_name(stem, zv::bench::fixture_width(), zv::bench::fixture_height(), ext);
}

bool within_target(uint64_t size) { return size <= kTargetBytes && size * 10 >= kTargetBytes * 9; }

void fresh(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

// Each input compressed toward the target size by [one] (input, output
// folder), which gives the output's bytes, or nothing having skipped
// [state]; counts how many land within 90-100 % of the target.
template <typename One>
void run_target_size(benchmark::State& state, const std::string& stem, One&& one) {
  const auto& inputs = compress_inputs();
  const std::string out = output_path(stem, "");
  int within = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh(out);
    within = 0;
    state.ResumeTiming();
    for (const auto& in : inputs) {
      const std::optional<uint64_t> size = one(in, out);
      if (!size) return;
      within += within_target(*size) ? 1 : 0;
    }
  }
  state.counters["photos"] = double(inputs.size());
  state.counters["within_90_100"] = within;
}

void BM_EngineTargetSize(benchmark::State& state) {
  run_target_size(state, "compress_engine", [&](const std::string& in, const std::string& out) -> std::optional<uint64_t> {
    auto r = zv::compress::compress_tool_image(in, out, 0, 0, 90, kTargetBytes);
    if (!r || !r->success) {
      state.SkipWithError(r ? r->error.c_str() : r.message().c_str());
      return std::nullopt;
    }
    return uint64_t(r->outputBytes);
  });
}
BENCHMARK(BM_EngineTargetSize)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MagickTargetSize(benchmark::State& state) {
  run_target_size(state, "compress_magick", [&](const std::string& in, const std::string& out) -> std::optional<uint64_t> {
    const std::string o = out + "/" + fs::path(in).filename().string();
    if (convert_program().empty()) {
      state.SkipWithError("skipped: ImageMagick convert is not installed");
      return std::nullopt;
    }
    auto run = zv::bench::run_program({convert_program(), in, "-define", "jpeg:extent=1MB", o}, tools_dir() + "/magick.txt");
    if (run.exitCode != 0) {
      state.SkipWithError(("skipped: convert: " + run.output).c_str());
      return std::nullopt;
    }
    std::error_code ec;
    const auto size = fs::file_size(o, ec);
    if (ec) {
      state.SkipWithError(("convert wrote no " + o + ": " + ec.message()).c_str());
      return std::nullopt;
    }
    return uint64_t(size);
  });
}
BENCHMARK(BM_MagickTargetSize)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EngineMergedPdf(benchmark::State& state) {
  const auto& inputs = pdf_inputs();
  const std::string out = output_path("engine", ".pdf");
  zv::bench::StepMemory memory;
  for (auto _ : state) {
    const zv::bridge::StreamSink sink(1);  // no listener: the items are dropped
    auto s = zv::image_to_pdf::export_images_to_pdf(inputs, out, {0, 0, 0, 0}, sink);
    if (!s) return state.SkipWithError(s.message().c_str());
  }
  memory.report(state);
  state.counters["photos"] = double(inputs.size());
}
BENCHMARK(BM_EngineMergedPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The child's own peak RSS, from its resource usage.
void BM_MagickMergedPdf(benchmark::State& state) {
  const auto& inputs = pdf_inputs();
  const std::string out = output_path("magick", ".pdf");
  double peak_mib = 0;
  for (auto _ : state) {
    if (convert_program().empty()) return state.SkipWithError("skipped: ImageMagick convert is not installed");
    std::vector<std::string> argv{convert_program(), "-limit", "disk", "16GiB"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    // The system's policy refuses the coder named PDF (it guards reading
    // through Ghostscript); the same writer under its PDF/A name is allowed.
    argv.insert(argv.end(), {"-quality", "90", "PDFA:" + out});
    auto run = zv::bench::run_program(argv, tools_dir() + "/magick_pdf.txt");
    // The system's ImageMagick policy may forbid writing PDF at all.
    if (run.exitCode != 0)
      return state.SkipWithError(("skipped: convert " +
                                  (run.exitCode < 0 ? std::string("was killed") : "exited " + std::to_string(run.exitCode)) +
                                  ": " + run.output).c_str());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    peak_mib = double(usage.ru_maxrss) / 1024.0;
  }
  state.counters["peak_MiB"] = peak_mib;
  state.counters["photos"] = double(inputs.size());
}
BENCHMARK(BM_MagickMergedPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The system's policy caps ImageMagick's pixel cache far below what 200
  // photos in one PDF need.
  zv::bench::use_roomy_magick_policy(tools_dir() + "/magick_policy");
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  zv::bench::print_goal("target-size compression time / convert -define jpeg:extent",
                         reporter.realRatio("BM_EngineTargetSize", "BM_MagickTargetSize"), 1.5);
  zv::bench::print_goal("merged PDF time / convert -quality 90 out.pdf",
                         reporter.realRatio("BM_EngineMergedPdf", "BM_MagickMergedPdf"), 1.0);
  const auto* ours = reporter.find("BM_EngineMergedPdf");
  const auto* theirs = reporter.find("BM_MagickMergedPdf");
  if (ours && theirs && theirs->counters.count("peak_MiB") && theirs->counters.at("peak_MiB") > 0) {
    zv::bench::print_goal("merged PDF peak RSS / convert's",
                           ours->counters.at("peak_MiB") / theirs->counters.at("peak_MiB"), 1.0);
  }
  const auto* a = reporter.find("BM_EngineTargetSize");
  const auto* b = reporter.find("BM_MagickTargetSize");
  if (a && b) {
    std::printf("outputs within 90-100 %% of 1 MB: engine %.0f, convert %.0f\n", a->counters.at("within_90_100"),
                b->counters.at("within_90_100"));
    zv::bench::print_goal("outputs within 90-100 % of 1 MB, engine's count minus convert's",
                          a->counters.at("within_90_100") - b->counters.at("within_90_100"), 0, false);
  }
  benchmark::Shutdown();
  return 0;
}
