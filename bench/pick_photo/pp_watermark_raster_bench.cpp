// Rasterising the pick page's tiled watermark into a 4096 × 4096 bitmap (the
// largest the layer makes), a text pattern and an image pattern of a
// 160 × 60 stamp, next to ImageMagick tiling the same stamp over the same
// size (`convert -size 4096x4096 tile:stamp.png null:`) timed in the same
// run. Goal: each at most 2 times ImageMagick's time.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "utils/pp_watermark_raster.h"

namespace {

int side() { return zv::bench::smoke_or(4096, 512); }

// Draws the stamp on the first call and returns the stored path afterwards, so the image benchmark
// and the convert one tile the same file. Being local to the function, the drawing waits for the
// first call, after main has made the QGuiApplication that fonts need.
const std::string& stampPath() {
  static const std::string path = [] {
    const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/pp_watermark";
    std::filesystem::create_directories(dir);
    QImage stamp(160, 60, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Without this fill the corners outside the rounded
    // rectangle would be saved as garbage.
    stamp.fill(Qt::transparent);
    QPainter p(&stamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(stamp.rect(), 12, 12);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 20, QFont::Bold));
    p.drawText(stamp.rect(), Qt::AlignCenter, QStringLiteral("ZV 样片"));
    // Painting must be finished before the image is saved.
    p.end();
    const std::string file = dir + "/stamp.png";
    // Both users of the path depend on this file, so the program stops instead of measuring
    // without it.
    if (!stamp.save(QString::fromStdString(file), "PNG")) std::abort();
    return file;
  }();
  return path;
}

void BM_TiledText(benchmark::State& state) {
  zv::PpTiledTextSpec spec;
  spec.text = QStringLiteral("样片 · 禁止商用");
  spec.font = QFont(QStringLiteral("Noto Sans CJK SC"));
  spec.font.setPixelSize(12);
  spec.font.setWeight(QFont::DemiBold);
  spec.color = Qt::white;
  // This comes to 18.72.
  spec.gap = 36 * 0.52;
  const QSizeF size(side(), side());
  for (auto _ : state) {
    QImage out = zv::ppRasterizeTiledText(size, 1.0, spec);
    if (out.isNull()) state.SkipWithError("nothing drawn");
    // Marks the image as used, so the compiler cannot drop the work. The image is released at the
    // end of each pass, so its allocation and release are part of the time.
    benchmark::DoNotOptimize(out);
  }
}

void BM_TiledImage(benchmark::State& state) {
  // Decoded once before the loop, so reading the PNG is not in our time. The convert run starts a
  // process and reads the file on each pass.
  const QImage stamp(QString::fromStdString(stampPath()));
  // The values are matched by position, so a change to the order of the fields in PpTiledImageSpec
  // has to be followed here.
  const zv::PpTiledImageSpec spec{stamp, 36, 1.95, 0.92, 0};
  const QSizeF size(side(), side());
  for (auto _ : state) {
    QImage out = zv::ppRasterizeTiledImage(size, 1.0, spec);
    if (out.isNull()) state.SkipWithError("nothing drawn");
    benchmark::DoNotOptimize(out);
  }
}

void BM_MagickTile(benchmark::State& state) {
  const std::string tool = "/usr/bin/convert";
  if (!zv::bench::have_anchor(state, tool, "imagemagick")) return;
  const std::string size = std::to_string(side()) + "x" + std::to_string(side());
  const std::string log = std::string(ZV_TEST_TMP_DIR) + "/pp_watermark/magick.log";
  for (auto _ : state) {
    // stampPath() is evaluated before run_program is entered, and it creates the folder the log
    // goes into. The null: target makes convert discard its result, so no output image is encoded.
    const auto run = zv::bench::run_program({tool, "-size", size, "tile:" + stampPath(), "null:"}, log);
    if (!run.started || run.exitCode != 0) state.SkipWithError("anchor failed");
  }
}

// Wall time is needed because convert works in a child process, whose processor time is not this
// thread's. The three registrations use the same iteration and repetition counts, so their figures
// are comparable.
BENCHMARK(BM_MagickTile)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5))
    ->Repetitions(zv::bench::rounds(3))->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_TiledText)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5))
    ->Repetitions(zv::bench::rounds(3))->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_TiledImage)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5))
    ->Repetitions(zv::bench::rounds(3))->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A QCoreApplication would not be enough, since text is drawn with QFont here.
  QGuiApplication app(argc, argv);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    std::printf("\nTiled watermark rasterised at %d x %d over ImageMagick's tile of the same stamp (goal: at most 2.0):\n",
                side(), side());
    // The benchmarks are looked up by name, so these strings must follow any renaming of the
    // functions. The median over the repetitions keeps one slow run from deciding the ratio: 40,
    // 42 and 90 ms count as 42.
    zv::bench::print_goal("tiled text over convert tile:", reporter.realRatio("BM_TiledText", "BM_MagickTile"), 2);
    zv::bench::print_goal("tiled image over convert tile:", reporter.realRatio("BM_TiledImage", "BM_MagickTile"), 2);
  }, "median");
}
