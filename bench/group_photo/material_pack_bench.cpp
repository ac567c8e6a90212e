// The material-pack export (operation 74's body) of a 45 MP group photo with
// 10 replaced persons and 2 AI edits: time and peak memory, beside
// ImageMagick writing the same layers (every file of the pack) as PNG files
// in the same run. Goal: ≤ 0.7 × ImageMagick's time.
// The system's ImageMagick policy (memory, map and disk caps) may refuse a
// 45 MP picture: its figures are then -1, and the 12 MP run compares both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../support/textured_photo.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/jpeg_encode.hpp"
#include "optimal_group_photo/fast_fusion/testing/synthetic_face.hpp"
#include "optimal_group_photo/material_pack_export.hpp"

namespace {

using namespace zv;
namespace ogp = zv::optimal_group_photo;
namespace ft = zv::optimal_group_photo::fast_fusion::face_testing;

// This folder holds both the cached JPEG inputs and the two output folders, pack and magick. Only
// the outputs are deleted between iterations, so the inputs carry over.
std::string pack_bench_dir() { return zv::bench::bench_folder("material_pack"); }

// An existing file is reused without comparing it with img. The name must therefore carry whatever
// changes the picture, as the group and patch names carry their size; otherwise an older picture
// is measured.
std::string pack_jpeg(const Rgb8Image& img, const std::string& name) {
  const std::string path = pack_bench_dir() + "/" + name;
  if (!std::filesystem::exists(path)) zv::bench::write_photo_jpeg(img, path);
  return path;
}

// ops and names run in parallel: names[i] belongs to ops[i].
struct PackJob {
  std::string base;
  std::vector<bridge::OgpReplaceOp> ops;
  std::vector<std::string> names;
  std::vector<bridge::OgpAiInpaintPriorEdit> edits;
};

PackJob pack_job(uint32_t w, uint32_t h) {
  PackJob job;
  job.base = pack_jpeg(zv::bench::textured_photo(w, h, 0), "group_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg");
  const std::string donor = pack_jpeg(zv::bench::textured_photo(3000, 2000, 7), "donor.jpg");
  // The persons stand in a grid of five columns and two rows. At 8208 × 5472 a cell is 1641.6 ×
  // 2736, so the narrower side gives a scale of 1641.6 / 700 ≈ 2.35.
  const float cell_w = float(w) / 5, cell_h = float(h) / 2;
  const float scale = std::min(cell_w, cell_h) / 700.0f;
  for (int i = 0; i < 10; ++i) {
    // i / 5 must stay an integer division to give the row. For i = 7 at 8208 × 5472, column 2 and
    // row 1 put the cell's centre at (4104, 4104), and the face's origin at (3848, 3848).
    bridge::OgpReplaceOp op = ft::direct_replace_op(
        donor, ft::synthetic_face(cell_w * (float(i % 5) + 0.5f) - 256, cell_h * (float(i / 5) + 0.5f) - 256, scale));
    // Each op takes the same donor face, placed about the middle of the 3000 × 2000 donor.
    op.donorFace = ft::face_record_of(ft::synthetic_face(1500 - 256, 1000 - 256, 2.0f));
    job.ops.push_back(op);
    job.names.push_back("人物" + std::to_string(i + 1));
  }
  const uint32_t side = zv::bench::smoke_or(1024u, 128u);
  for (int k = 0; k < 2; ++k) {
    bridge::OgpAiInpaintPriorEdit edit;
    edit.patchPath = pack_jpeg(zv::bench::textured_photo(side, side, 11 + uint32_t(k)), "patch" + std::to_string(side) + "_" +
                                                                              std::to_string(k) + ".jpg");
    auto& c = edit.cropContext;
    c.cropLeft = c.selectionLeft = zv::bench::smoke_or(400.0 + 3000.0 * k, 40.0 + 300.0 * k);
    // Measured up from the bottom edge: at a height of 5472 the crop spans rows 3972 to 4996.
    c.cropTop = c.selectionTop = double(h) - zv::bench::smoke_or(1500.0, 150.0);
    c.cropWidth = c.cropHeight = c.selectionWidth = c.selectionHeight = side;
    c.uploadScale = 1;
    // Every size equals the patch JPEG's side and the upload scale is 1, so crop, patch and output
    // agree pixel for pixel.
    c.uploadPatchWidth = c.uploadPatchHeight = c.apiOutputWidth = c.apiOutputHeight = side;
    job.edits.push_back(edit);
  }
  return job;
}

// Arguments: width, height.
void BM_MaterialPack(benchmark::State& state) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  const PackJob job = pack_job(w, h);
  const std::string ours = pack_bench_dir() + "/pack";
  const std::string magick = pack_bench_dir() + "/magick";
  double ours_ms = 0, magick_ms = 0, files = 0;
  bool magick_ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    // Files left by an earlier run would be counted below and converted by ImageMagick too.
    std::filesystem::remove_all(ours);
    state.ResumeTiming();
    zv::bench::StepMemory memory;
    ours_ms += zv::bench::elapsed_ms([&] {
      const Status s = ogp::export_material_pack(job.base, job.ops, job.names, ours, 0, float(w), float(h), job.edits,
                                                 [](double) {});
      if (!s) {
        std::fprintf(stderr, "%s\n", s.message().c_str());
        std::abort();
      }
    });
    // Reported before ImageMagick starts, so the figures cover the export alone.
    memory.report(state);
    state.PauseTiming();
    files = double(std::distance(std::filesystem::directory_iterator(ours), {}));
    std::filesystem::remove_all(magick);
    // mogrify's -path needs a folder that exists.
    std::filesystem::create_directories(magick);
    state.ResumeTiming();
    // Every file of the pack written again as PNG by ImageMagick.
    magick_ms += zv::bench::elapsed_ms([&] {
      const std::string cmd = "/usr/bin/mogrify -path '" + magick + "' -format png '" + ours + "'/*";
      // One failure keeps magick_ok false and skips later runs.
      magick_ok = magick_ok && std::system(cmd.c_str()) == 0;
    });
  }
  // The base, each person's layer and donor face, and the two AI edits.
  if (files != double(1 + 2 * job.ops.size() + job.edits.size())) {
    // With 10 persons and 2 edits the count must be 1 + 20 + 2 = 23.
    state.SkipWithError(("the pack holds " + std::to_string(int(files)) + " files").c_str());
    return;
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours_ms / n;
  state.counters["magick_ms"] = magick_ok ? magick_ms / n : -1.0;
  // Both totals cover the same iterations, so n cancels out.
  state.counters["ratio_to_magick"] = magick_ok ? ours_ms / magick_ms : -1.0;
  state.counters["files"] = files;
}
// Real time is needed because ImageMagick works in a child process, whose CPU time this process's
// own clock leaves out.
BENCHMARK(BM_MaterialPack)
    ->ArgNames({"w", "h"})
    ->Args({zv::bench::smoke_or(8208, 820), zv::bench::smoke_or(5472, 547)})
    ->Args({zv::bench::smoke_or(4240, 424), zv::bench::smoke_or(2832, 283)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // The counter is looked up by name, which must match the one BM_MaterialPack sets.
    zv::bench::print_anchored_goals(reporter, "ratio_to_magick", "material pack / ImageMagick's PNG files", 0.7);
  });
}
