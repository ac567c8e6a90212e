// Jigsaw exports: a 50-photo vertical strip through the long-strip export
// (border, gap and shadow 15, base 1200, JPEG q95 4:2:2) against ImageMagick
// resizing the same JPEGs to 1128 wide and appending them at q95 in the same
// run; and a 2000 × 2000 grid of nine 24-megapixel photos (time, peak RSS).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/textured_photo.hpp"
#include "../support/magick_policy.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/operations/long_jigsaw_export.hpp"
#include "controller/jigsaw/jigsaw_render.h"
#include "data/jigsaw/template_presets.h"

namespace {

namespace fs = std::filesystem;
namespace lj = zv::long_jigsaw_export;

const int kStripPhotos = zv::bench::smoke_or(50, 4);
// Photo sides: a tenth in the smoke run.
uint32_t benchSide(uint32_t full) { return zv::bench::smoke_or(full, full / 10); }

std::string jigsawBenchDir() {
  static const std::string d = zv::bench::bench_folder("jigsaw_export_bench");
  return d;
}

// A camera-like w × h JPEG (the shared fixture's pixels at that size), so
// both sides decode what a camera writes; written once, named by its size,
// and checked to be that size.
std::string benchJpeg(const std::string& stem, uint32_t w, uint32_t h) {
  const std::string name = zv::bench::sized_name(stem, w, h, ".jpg");
  const std::string path = jigsawBenchDir() + "/" + name;
  if (!fs::exists(path)) {
    const auto made = zv::bench::write_camera_jpeg(path, zv::bench::camera_like_pixels(w, h));
    zv::bench::print_fixture(name.c_str(), made);
  }
  zv::bench::require_size(path, w, h);
  return path;
}

const std::vector<std::string>& stripPhotos() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kStripPhotos; ++i) {
      char stem[32];
      std::snprintf(stem, sizeof stem, "strip_%02d", i);
      out.push_back(benchJpeg(stem, benchSide(4000), benchSide(3000)));
    }
    return out;
  }();
  return list;
}

void BM_LongStrip50(benchmark::State& state) {
  lj::Request q;
  for (const auto& p : stripPhotos()) q.items.push_back({p, false, false, std::nullopt, std::nullopt});
  q.mode = 1;
  q.border = q.spacing = q.shadow = 15;
  q.target_base = 1200;
  zv::bench::StepMemory memory;
  size_t bytes = 0;
  for (auto _ : state) {
    auto jpeg = lj::export_jpeg(q, nullptr);
    if (!jpeg) return state.SkipWithError(jpeg.message().c_str());
    bytes = jpeg->size();
  }
  memory.report(state);
  state.counters["jpeg_MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_LongStrip50)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MagickAppend50(benchmark::State& state) {
  zv::bench::use_roomy_magick_policy(jigsawBenchDir() + "/magick_policy");
  const char* tool = fs::exists("/usr/bin/magick") ? "/usr/bin/magick" : "/usr/bin/convert";
  if (!zv::bench::have_anchor(state, tool, "imagemagick")) return;
  std::vector<std::string> argv = {tool};
  for (const auto& p : stripPhotos()) argv.push_back(p);
  for (const char* a : {"-resize", "1128x", "-append", "-quality", "95"}) argv.push_back(a);
  argv.push_back(jigsawBenchDir() + "/magick_strip.jpg");
  for (auto _ : state) {
    const auto run = zv::bench::run_program(argv, jigsawBenchDir() + "/magick.txt");
    if (run.exitCode != 0) return state.SkipWithError(("ImageMagick: " + run.output).c_str());
  }
}
BENCHMARK(BM_MagickAppend50)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Grid2000NinePhotos(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i)
    paths.push_back(benchJpeg("grid_" + std::to_string(i), benchSide(6000), benchSide(4000)));
  zv::jigsaw::GridRenderInput in;
  for (const auto& t : zv::jigsaw::TemplatePresets::getTemplatesByCount(9))
    if (t.id == QLatin1String("grid_9_1")) in.layout = *t.grid();
  in.size = QSize(2000, 2000);
  in.previewSize = QSizeF(1200, 1200);
  in.borderWidth = in.spacing = in.shadowBlur = 15;
  zv::bench::StepMemory memory;
  qsizetype bytes = 0;
  for (auto _ : state) {
    in.photos.clear();
    for (const auto& p : paths) {
      QImage photo(QString::fromStdString(p));
      // A photo that did not decode would time an empty cell as a photo.
      if (photo.size() != QSize(int(benchSide(6000)), int(benchSide(4000))))
        return state.SkipWithError(("did not decode at its size: " + p).c_str());
      in.photos.append(zv::jigsaw::PhotoPlacement{std::move(photo), {}, {}});
    }
    const QImage out = zv::jigsaw::renderGridJigsaw(in);
    in.photos.clear();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    out.save(&buffer, "PNG");
    bytes = png.size();
  }
  memory.report(state);
  state.counters["png_MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_Grid2000NinePhotos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("50-photo strip (op 25) time / ImageMagick resize + append",
                           reporter.realRatio("BM_LongStrip50", "BM_MagickAppend50"), 1.5);
  });
}
