// Exporting 500 picked photos with their RAW companions (the export's own
// copy procedure, one photo after the other as the dialog runs it) against
// `cp` of the same 1,000 files into another folder, in one run. "ratio" is
// the export's time over cp's (goal ≤ 1.2). Prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "service/pick_photo/pick_photo_export.h"

namespace {

using namespace zv;

int photoCount() { return zv::bench::smoke_or(500, 20); }
// A pair takes 1,800 KiB, so 500 pairs come to about 879 MiB for each side to copy in a round.
constexpr qint64 kPhotoBytes = 600 * 1024;
constexpr qint64 kRawBytes = 1200 * 1024;

// Sleeps in the event loop until the future ends, as the program's own
// loop does, instead of spinning beside the copies.
template <typename T>
void waitOn(const QFuture<T>& f) {
  // The signal is connected before setFuture so that its finish cannot be missed. A future that
  // has already ended skips the loop, and one that ends just after the check still quits it, since
  // the watcher's signal arrives through the event loop.
  QEventLoop loop;
  QFutureWatcher<T> watcher;
  QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(f);
  if (!f.isFinished()) loop.exec();
}

// The size must be a multiple of 4, because the buffer starts uninitialised and is filled in whole
// 32-bit words: 600 KiB is 153,600 of them. A fixed seed gives the same bytes on each run.
void writeBytes(const QString& path, qint64 size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator random(seed);
  random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

void BM_PickExportOverCp(benchmark::State& state) {
  QTemporaryDir dir;
  const QString photos = dir.filePath(QStringLiteral("photos"));
  const QString raws = dir.filePath(QStringLiteral("raw"));
  QDir().mkpath(photos);
  QDir().mkpath(raws);
  QList<PickExportItem> items;
  std::vector<std::string> sources;
  for (int i = 0; i < photoCount(); ++i) {
    const QString name = QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
    const QString photo = QDir(photos).filePath(name);
    const QString raw = QDir(raws).filePath(QStringLiteral("IMG_%1.CR2").arg(i + 1, 4, 10, QLatin1Char('0')));
    // Photos take odd seeds and RAW files even ones (1 and 2 for the first pair, 3 and 4 for the
    // second), so no two files are filled from the same seed.
    writeBytes(photo, kPhotoBytes, quint32(2 * i + 1));
    writeBytes(raw, kRawBytes, quint32(2 * i + 2));
    // The item names only the photo. The export gets the RAW files through options.rawFolder, with
    // names that differ from the photos' only in the extension, whereas cp is given both paths
    // outright.
    items << PickExportItem{name, photo, std::nullopt};
    sources.push_back(photo.toStdString());
    sources.push_back(raw.toStdString());
  }
  double oursMs = 0, cpMs = 0;
  PickExportOutcome outcome;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const QString ourTarget = dir.filePath(QStringLiteral("ours_%1").arg(round));
    const QString cpTarget = dir.filePath(QStringLiteral("cp_%1").arg(round));
    QDir().mkpath(ourTarget);
    QDir().mkpath(cpTarget);
    PickExportOptions options;
    options.target = ourTarget;
    options.withRaw = true;
    options.rawFolder = raws;
    options.formatTag = QStringLiteral("check_mode");
    // Each goes first in every other round, so neither always meets the
    // other's writes still being flushed.
    const auto runOurs = [&] {
      QElapsedTimer t;
      t.start();
      const QFuture<PickExportOutcome> run =
          runPickPhotoExport(items, options, [](const QString&, const QString&, const TrackOptions&) {});
      waitOn(run);
      // Kept outside the lambda because the error check and the counters after the loop read it.
      // It holds the latest round's result.
      outcome = run.result();
      return double(t.nsecsElapsed()) / 1e6;
    };
    // The argument list is built before cp's timer starts, so copying 1,000 paths into it is not
    // charged to cp. The target folder must come last, as cp requires with several sources.
    std::vector<std::string> argv{"/bin/cp"};
    argv.insert(argv.end(), sources.begin(), sources.end());
    argv.push_back(cpTarget.toStdString());
    zv::bench::ProgramRun cp;
    const auto runCp = [&] {
      QElapsedTimer t;
      t.start();
      cp = zv::bench::run_program(argv, dir.filePath(QStringLiteral("cp.log")).toStdString());
      return double(t.nsecsElapsed()) / 1e6;
    };
    double ours = 0, theirs = 0;
    // Round 1 runs the export first and round 2 runs cp first, so four rounds give each side two
    // starts. An even number of rounds keeps this balanced.
    if (round % 2 == 1) {
      ours = runOurs();
      theirs = runCp();
    } else {
      theirs = runCp();
      ours = runOurs();
    }
    // Checked before the sums are touched, so a failed copy, which may have ended early, never
    // enters the ratio.
    if (cp.exitCode != 0 || outcome.error) {
      state.SkipWithError("a copy failed");
      return;
    }
    oursMs += ours;
    cpMs += theirs;
    state.SetIterationTime(ours / 1000);
    // Deleting happens after both times are taken and counts for neither. It also keeps the disk
    // use to the sources plus one round's two copies.
    QDir(ourTarget).removeRecursively();
    QDir(cpTarget).removeRecursively();
  }
  state.counters["export_ms"] = oursMs / double(state.iterations());
  state.counters["cp_ms"] = cpMs / double(state.iterations());
  // A ratio of sums, not a mean of the rounds' ratios: 100 and 300 ms against 200 and 200 ms gives
  // 1.0, where the mean of the ratios would also be 1.0 but 100 and 300 against 100 and 200 gives
  // 1.33 instead of 1.25.
  state.counters["ratio"] = oursMs / cpMs;
  state.counters["photos"] = outcome.photos;
  state.counters["raws"] = outcome.raws;
}

// Manual time makes the benchmark report what SetIterationTime was given, which leaves out cp and
// the clean-up.
BENCHMARK(BM_PickExportOverCp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(4));

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
  // waitOn runs a QEventLoop, which needs this object to exist first.
  QCoreApplication app(argc, argv);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "ratio", "export with RAW companions / cp", 1.2);
  });
}
