// The layered export (operation 76's body) of a 45 MP group photo with 10
// replaced persons, 2 AI patches and clone, eraser and blur strokes: time,
// MB/s of the written document and peak memory, beside ImageMagick writing
// a layered PSD from the same layers as PNG files in the same run.
// Goals: ≤ 0.5 × ImageMagick's time; peak memory ≤ 1.5 × the layers' pixel
// bytes (width × height × 4 summed over the layers, plus the merged image).
// The system's ImageMagick policy caps memory, map and disk below what a
// 45 MP document of 13 layers needs, so the anchor runs under a policy of
// its own (MAGICK_CONFIGURE_PATH); should it still refuse, its figures are
// -1, and the 12 MP run compares both.
// Run one size at a time (--benchmark_filter) for a clean peak: memory an
// earlier run kept counts in the next one's peak.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/image/jpeg_encode.hpp"
#include "common/image/packed_rgba.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/layered_psd_export.hpp"
#include "optimal_group_photo/result_files.hpp"
#include "../support/textured_photo.hpp"
#include "../support/reported_run.hpp"
#include "../support/magick_policy.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"

namespace {

using namespace zv;
using namespace zv::optimal_group_photo;
using zv::bench::elapsed_ms;
using zv::bench::textured_photo;
namespace ft = zv::optimal_group_photo::fast_fusion::face_testing;

std::string psd_bench_dir() { return zv::bench::bench_folder("psd"); }

// Limits that let ImageMagick hold the whole layered document: the anchor
// is the tool at work, not the system's web-safety caps.
void use_roomy_magick_policy() { zv::bench::use_roomy_magick_policy(psd_bench_dir() + "/magick_policy"); }

std::string jpeg_file(const Rgb8Image& img, const std::string& name) {
  const std::string path = psd_bench_dir() + "/" + name;
  if (!std::filesystem::exists(path)) zv::bench::write_photo_jpeg(img, path);
  return path;
}

// width × height × 4 summed over the document's layer records, read from
// their rectangles (ImageMagick may refuse to read a 45 MP document).
double layer_pixel_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<uint8_t> head(1 << 20);
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  size_t at = 26;
  const auto u32 = [&](size_t i) {
    return i + 4 <= head.size() ? uint32_t(head[i]) << 24 | uint32_t(head[i + 1]) << 16 | uint32_t(head[i + 2]) << 8 | head[i + 3]
                                : 0u;
  };
  at += 4 + u32(at);  // colour mode data
  at += 4 + u32(at);  // resources
  at += 8;            // section and layer info lengths
  if (at + 2 > head.size()) return 0;
  const int count = std::abs(int16_t(head[at] << 8 | head[at + 1]));
  at += 2;
  double bytes = 0;
  for (int k = 0; k < count && at + 18 <= head.size(); ++k) {
    const int64_t top = int32_t(u32(at)), left = int32_t(u32(at + 4)), bottom = int32_t(u32(at + 8)),
                  right = int32_t(u32(at + 12));
    bytes += double(bottom - top) * double(right - left) * 4;
    const size_t channels = size_t(head[at + 16]) << 8 | head[at + 17];
    at += 18 + 6 * channels + 12;
    at += 4 + u32(at);  // extra data
  }
  return bytes;
}

struct PsdJob {
  std::string base;
  std::vector<bridge::OgpReplaceOp> ops;
  std::vector<std::string> names;
  std::vector<bridge::OgpFusionComposeStep> steps;
  std::vector<bridge::OgpCloneStampStroke> strokes;
};

PsdJob group_photo_job(uint32_t w, uint32_t h) {
  // The smoke run's photo is a fifth of the size: so are the places below.
  const float f = zv::bench::smoke_or(1.0f, 0.2f);
  PsdJob job;
  job.base = jpeg_file(textured_photo(w, h, 0), "group_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg");
  const std::string donor = jpeg_file(textured_photo(3000, 2000, 7), "donor.jpg");
  const float cell_w = float(w) / 5, cell_h = float(h) / 2;
  const float scale = std::min(cell_w, cell_h) / 700.0f;
  bridge::OgpFusionComposeStep faces;
  // A person costs about the same at any photo size: two in the smoke run.
  const int persons = zv::bench::smoke_or(10, 2);
  for (int i = 0; i < persons; ++i) {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor;
    op.targetFace = ft::face_record_of(
        ft::synthetic_face(cell_w * (float(i % 5) + 0.5f) - 256, cell_h * (float(i / 5) + 0.5f) - 256, scale));
    op.donorFace = ft::face_record_of(ft::synthetic_face(1500 - 256, 1000 - 256, 2.0f));
    op.fusionMode = 1;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    job.ops.push_back(op);
    faces.replaceOps.push_back(op);
    job.names.push_back("人物" + std::to_string(i + 1));
  }
  job.steps.push_back(faces);
  for (int k = 0; k < 2; ++k) {
    bridge::OgpFusionComposeStep patch;
    patch.kind = 1;
    const uint32_t side = uint32_t(1024 * f);
    patch.patchPath = jpeg_file(textured_photo(side, side, 11 + uint32_t(k)),
                                "patch" + std::to_string(side) + "_" + std::to_string(k) + ".jpg");
    auto& c = patch.cropContext;
    c.cropLeft = c.selectionLeft = (400.0 + 3000.0 * k) * f;
    c.cropTop = c.selectionTop = double(h) - 1500 * f;
    c.cropWidth = c.cropHeight = c.selectionWidth = c.selectionHeight = side;
    c.uploadScale = 1;
    c.uploadPatchWidth = c.uploadPatchHeight = c.apiOutputWidth = c.apiOutputHeight = side;
    job.steps.push_back(patch);
  }
  for (int kind : {0, 1, 2}) {
    bridge::OgpCloneStampStroke s;
    s.kind = kind;
    const float y = float(h) - (300.0f + 200.0f * float(kind)) * f;
    s.points = {500 * f, y, 2500 * f, y + 50 * f, 4000 * f, y};
    s.brushRadius = 40 * f;
    s.sourceX = 500 * f;
    s.sourceY = y - 600 * f;
    s.opacity = 0.9f;
    s.hardness = 0.6f;
    job.strokes.push_back(s);
  }
  return job;
}

// Arguments: width, height.
void BM_LayeredPsd(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const PsdJob job = group_photo_job(w, h);
  const std::string ours = psd_bench_dir() + "/ours.psd";
  const std::string layers_dir = psd_bench_dir() + "/layers";
  use_roomy_magick_policy();
  double ours_ms = 0, magick_ms = 0, bytes = 0, layer_bytes = 0;
  bool magick_ok = true;
  for (auto _ : state) {
    zv::bench::StepMemory memory;
    ours_ms += elapsed_ms([&] {
      const Status s = export_ogp_psd(job.base, job.ops.size(), job.names, ours, 0, job.strokes, float(w), float(h),
                                      job.steps, [](double) {});
      if (!s) {
        std::fprintf(stderr, "%s\n", s.message().c_str());
        std::abort();
      }
    });
    memory.report(state);
    bytes = double(std::filesystem::file_size(ours));
    // Not timed: the same layers as PNG files, with their offsets.
    state.PauseTiming();
    std::filesystem::remove_all(layers_dir);
    std::filesystem::create_directories(layers_dir);
    magick_ok = std::system(("convert " + ours + " -delete 0 " + layers_dir + "/layer_%02d.png").c_str()) == 0;
    layer_bytes = double(w) * h * 3 + layer_pixel_bytes(ours);
    state.ResumeTiming();
    magick_ms += elapsed_ms([&] {
      const std::string cmd = "convert " + layers_dir + "/layer_*.png " + psd_bench_dir() + "/magick.psd";
      magick_ok = magick_ok && std::system(cmd.c_str()) == 0;
    });
  }
  // A document with its layers: more pixels than the merged image alone.
  if (!(layer_bytes > double(w) * h * 3)) {
    state.SkipWithError("the document holds no layer");
    return;
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours_ms / n;
  state.counters["magick_ms"] = magick_ok ? magick_ms / n : -1.0;
  state.counters["ratio_to_magick"] = magick_ok ? ours_ms / magick_ms : -1.0;
  state.counters["MB_per_s"] = bytes / 1e6 / (ours_ms / n / 1000.0);
  state.counters["layer_MiB"] = layer_bytes / 1024.0 / 1024.0;
  state.counters["peak_to_layers"] = state.counters["peak_MiB"] / state.counters["layer_MiB"];
}
BENCHMARK(BM_LayeredPsd)
    ->ArgNames({"w", "h"})
    ->Args({zv::bench::smoke_or(8208, 1642), zv::bench::smoke_or(5472, 1094)})
    ->Args({zv::bench::smoke_or(4240, 848), zv::bench::smoke_or(2832, 566)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_anchored_goals(reporter, "ratio_to_magick", "layered PSD / ImageMagick's", 0.5);
    zv::bench::print_counter_ratios(reporter, "peak_to_layers", "peak memory / the layers' pixel bytes", 1.5);
  });
}
