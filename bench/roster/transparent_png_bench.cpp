// The transparent roster of 6 rows × 25 names with row labels and a text
// shadow, about 4096 pixels wide: layout, drawing and PNG encoding, against
// QImage::save encoding an ARGB32 image of the same pixels as PNG in the
// same run (goal: ratio ≤ 3). Prints figures, asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include "utils/gpr_roster_transparent_export.h"

namespace {

const QStringList kTransparentNames = {QStringLiteral("王小明"), QStringLiteral("李娜"), QStringLiteral("欧阳晓雪"),
                                       QStringLiteral("张伟"), QStringLiteral("陈静怡")};

// Ids are r * 100 + i, so 25 faces a row never collide. Odd rows start 60 further right: row 1 at
// 60, 260, 460 and row 2 at 0, 200, 400. Neighbours in a row get different names, as the list is
// walked one step a face.
std::vector<zv::GprRosterOutputFace> transparentClassRoster(int rows, int perRow) {
  std::vector<zv::GprRosterOutputFace> faces;
  for (int r = 1; r <= rows; ++r) {
    for (int i = 0; i < perRow; ++i) {
      faces.push_back({r * 100 + i, 200.0 * i + (r % 2) * 60, 80, r, kTransparentNames[(r + i) % kTransparentNames.size()]});
    }
  }
  return faces;
}

void BM_TransparentRosterVsQImageSave(benchmark::State& state) {
  const auto faces = transparentClassRoster(6, 25);
  zv::GprTransparentRosterStyle style;
  style.fontSize = 14;
  style.colSpacing = 6;
  style.shadowEnabled = true;
  style.showRowNumber = true;
  QByteArray png;
  double ours = 0, qt = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // Layout, drawing and encoding all fall within our time, while the other side below only
    // encodes.
    png = zv::gprRenderTransparentRosterGridPng(faces, style);
    ours += t.nsecsElapsed() / 1e9;
    state.PauseTiming();
    // Decoding our own PNG gives QImage::save the same pixels at the same size, and ARGB32 keeps
    // their transparency. It happens before the second timer starts, so neither side pays for it.
    const QImage image = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    state.ResumeTiming();
    QElapsedTimer s;
    s.start();
    // A new buffer each round, in memory, so no disk time enters either figure.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    qt += s.nsecsElapsed() / 1e9;
    state.counters["width"] = image.width();
    state.counters["height"] = image.height();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["qimage_save_ms"] = qt / n * 1000;
  // Above 1 means that the whole rendering takes longer than Qt's encoding alone.
  state.counters["ratio"] = ours / qt;
  // The size of the last round's PNG.
  state.counters["png_kib"] = png.size() / 1024.0;
}

}  // namespace

BENCHMARK(BM_TransparentRosterVsQImageSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(5));

int main(int argc, char** argv) {
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("transparent roster PNG / QImage::save", reporter.counter("BM_TransparentRosterVsQImageSave", "ratio"), 3);
  });
}
