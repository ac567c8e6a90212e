// The first scan of a pick project's folder of 3,000 JPEGs (the folder
// walk, each photo's size through the engine, one batch insert and the
// read back) against ImageMagick's `identify -ping -format "%w %h"` over
// the same files, in one run. "ratio" is the scan's time over identify's
// (goal ≤ 1.0). Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "controller/pick_photo/pick_photo_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/native/engine_lib.h"
#include "../support/engine_start.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

namespace {

using namespace zv;

// With 3,000 photos writePhotos fills folders day1 to day6, and with 24 it needs day1 alone. The
// value is fixed before main runs, so each later use sees the same count.
const int kPhotos = zv::bench::smoke_or(3000, 24);

// Polls instead of sleeping, so the end of the future is noticed at once at the cost of a busy
// core. Events must keep turning here because work that reports back to this thread would
// otherwise never finish. There is no time limit: a future that never ends hangs the program.
template <typename T>
void waitOn(const QFuture<T>& f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Twelve distinct camera-sized JPEGs, copied round-robin into day folders.
QStringList writePhotos(const QString& root) {
  QStringList sources;
  for (int i = 0; i < 12; ++i) {
    const int side = zv::bench::smoke_or(1, 8);
    // Only the width varies, from 3000 to 3088 in steps of 8. The step divides evenly by the smoke
    // divisor 8, giving 375 to 386, so the twelve sizes stay distinct there too.
    QImage img((3000 + 8 * i) / side, 2000 / side, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i * 29, 120, 180));
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image when it is saved. The hue needs the modulo because i * 71 reaches 781, while i * 29
    // above stops at 319, below the limit of 360.
    QPainter(&img).fillRect(400 / side, 300 / side, 900 / side, 700 / side, QColor::fromHsv((i * 71) % 360, 200, 90));
    // The sources lie beside the photos folder, not in it, so they are not under the project path
    // that gets scanned.
    const QString path = QDir(root).filePath(QStringLiteral("source_%1.jpg").arg(i));
    img.save(path, "JPEG", 90);
    sources << path;
  }
  QStringList photos;
  for (int i = 0; i < kPhotos; ++i) {
    // Integer division puts 500 photos in a folder: i = 499 still goes to day1, i = 500 starts
    // day2.
    const QString folder = QDir(root).filePath(QStringLiteral("photos/day%1").arg(i / 500 + 1));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    QFile::copy(sources[i % sources.size()], path);
    photos << path;
  }
  return photos;
}

// Writing the photos, creating the database and building the controller all happen before the
// timer starts. What is timed as the scan is onInit up to the end of initialLoad.
void BM_PickFirstScanOverIdentify(benchmark::State& state) {
  if (!zv::bench::have_anchor(state, "/usr/bin/identify", "imagemagick")) return;
  QTemporaryDir dir;
  const QStringList photos = writePhotos(dir.path());
  double scanMs = 0, identifyMs = 0;
  int stored = 0;
  for (auto _ : state) {
    // A new database file for each pass keeps the scan a first one. The name uses the identify
    // time summed so far, so the first pass opens pp_0.db and a later one gets another name.
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("pp_%1.db").arg(identifyMs)), {}});
    const QFuture<qint64> made = db.runWrite([&dir](SqliteConnection& c) {
      return c.insert("pp_projects", {{"name", "bench"}, {"path", dir.filePath("photos")}, {"created_at", 1}, {"updated_at", 1}});
    });
    waitOn(made);
    const QFuture<void> preset = db.runWrite([](SqliteConnection& c) {
      c.insert("pp_pick_presets", {{"name", "默认"}, {"is_default", 1}, {"wm_type", 0}, {"wm_layout", 0},
                                   {"wm_text_color", 4294967295LL}});
    });
    // Both rows must be in before the controller starts, so that their writes do not run inside
    // the timed part.
    waitOn(preset);
    PpProject project;
    project.id = made.result();
    project.name = "bench";
    project.path = dir.filePath("photos");
    PickPhotoServices services;
    services.database = &db;
    services.track = [](const QString&, const QString&, const TrackOptions&) {};
    PickPhotoController controller(std::nullopt, project, services);

    QElapsedTimer t;
    t.start();
    controller.onInit();
    waitOn(controller.initialLoad());
    const double ours = double(t.nsecsElapsed()) / 1e6;
    stored = int(controller.photoList().size());
    controller.onClose();

    QProcess identify;
    // Restarted after onClose, so closing the controller counts for neither side. Starting the
    // identify process does count for identify.
    t.restart();
    identify.start(QStringLiteral("identify"), QStringList{"-ping", "-format", "%w %h\n"} + photos);
    identify.waitForFinished(600000);
    const double theirs = double(t.nsecsElapsed()) / 1e6;
    if (identify.exitCode() != 0) {
      state.SkipWithError("identify failed");
      return;
    }
    scanMs += ours;
    identifyMs += theirs;
    // Google Benchmark expects seconds here, and ours is in milliseconds. Only the scan is
    // reported as the iteration's time.
    state.SetIterationTime(ours / 1000);
  }
  state.counters["scan_ms"] = scanMs / double(state.iterations());
  state.counters["identify_ms"] = identifyMs / double(state.iterations());
  state.counters["ratio"] = scanMs / identifyMs;
  state.counters["photos"] = stored;
}

BENCHMARK(BM_PickFirstScanOverIdentify)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object exists, because Qt reads the logging rules while starting
  // up.
  qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
  QCoreApplication app(argc, argv);
  if (!zv::bench::start_engine()) return 1;
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "ratio", "first scan / identify -ping", 1.0);
  });
}
