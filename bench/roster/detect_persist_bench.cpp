// The roster's group-face detection and storing (recycle filter, strays,
// lone rows, seat grid, one transaction) on a generated group photo of 300
// faces, against the face batch alone on the same photo in the same run,
// through the engine with the small stand-in models (a saturated red square
// is a face). "ratio" is detect-and-store time over batch time (goal ≤ 1.1);
// "faces" is what the batch found, "stored" the seated faces kept. Prints
// figures, asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/engine_start.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "controller/face_cluster/fc_stream.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/native/engine_errors.h"
#include "service/native/engine_lib.h"
#include "service/native/face_cluster_service.h"
#include "service/native/system_operations.h"
#include "stand_in_model_files.h"

namespace {

using namespace zv;

template <typename T>
void waitOn(const QFuture<T>& f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A model the script could not write fails its load in main, which says so.
QString modelsDir() {
  static const QString dir = QDir::temp().filePath(QStringLiteral("zorvik_bench_gpr_models"));
  static const bool written = !testing_support::writeStandInModels(dir, false).isEmpty();
  (void)written;
  return dir;
}

// 300 people in 7 rows on a 21000 by 3000 photo, wide and large enough for
// the batch's tiled detection (2048-pixel windows every 1536 pixels, the
// last one flush with the edge, each seen at 640): every person a red
// square of two detector cells at that scale, so that one whole cell is red
// wherever a window starts, two empty cells from the next (the stand-in
// keeps one face of touching red cells), and none cut by a window's edge,
// where a window would see a part of it as a face of its own.
// The smoke run: a fifth of the width and 20 persons.
const int kFaces = zv::bench::smoke_or(300, 20);
constexpr int kSide = 205;
const int kPhotoWidth = zv::bench::smoke_or(21000, 4200);
constexpr int kPhotoHeight = 3000;
constexpr int kWindow = 2048;
constexpr int kWindowStep = 1536;

// Where squares go along a side of [length] pixels.
std::vector<int> squareStarts(int length) {
  std::vector<int> edges;
  for (int s = 0; s + kWindow < length; s += kWindowStep) edges.insert(edges.end(), {s, s + kWindow});
  edges.insert(edges.end(), {length - kWindow, length});
  std::vector<int> out;
  for (int at = 100; at + kSide + 100 <= length;) {
    int cut = -1;
    for (int e : edges)
      if (at < e && e <= at + kSide) cut = std::max(cut, e);
    if (cut >= 0) {
      at = cut + 2;
      continue;
    }
    out.push_back(at);
    at += 2 * kSide;
  }
  return out;
}

QString classPhoto(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("group_photo.jpg"));
  QImage img(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  int painted = 0;
  for (int y : squareStarts(kPhotoHeight)) {
    for (int x : squareStarts(kPhotoWidth)) {
      if (painted++ < kFaces) p.fillRect(x, y, kSide, kSide, QColor(255, 0, 0));
    }
  }
  p.end();
  img.save(path, "JPEG", 92);
  return path;
}

void BM_DetectAndPersistOverBatch(benchmark::State& state) {
  QTemporaryDir dir;
  const QString photo = classPhoto(dir.path());
  AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("gpr.db")), {}});
  const QFuture<qint64> made = db.runWrite([&photo](SqliteConnection& c) {
    const qint64 id = c.insert("gpr_projects", {{"name", "bench"}, {"path", "/nowhere"}, {"created_at", 1}, {"updated_at", 1}});
    c.insert("gpr_group_image", {{"project_id", id}, {"stored_path", photo}, {"width", kPhotoWidth}, {"height", kPhotoHeight}, {"created_at", 1}});
    return id;
  });
  waitOn(made);
  const qint64 project = made.result();
  GprDetailServices services;
  services.database = &db;
  services.enginesReady = [] { return true; };
  GprProjectDetailController controller(GprProject{project, "bench", {}, "/nowhere"}, services);
  FaceClusterService batch;
  double batchMs = 0, roundMs = 0;
  qint64 faces = 0;
  qint64 kept = 0;
  for (auto _ : state) {
    // The batch alone, with the roster's settings.
    QElapsedTimer t;
    t.start();
    ClusterOptions options;
    options.enableSaliencyDetection = false;
    options.faceQualityThreshold = 0.4;
    options.faceDetectScoreThreshold = 0.4;
    options.skipClustering = true;
    const QFuture<bool> read = fc::readStream<ClusterProgress>(batch.clusterWithProgress({photo}, false, 0.45, options),
                                                               [](const ClusterProgress&) { return true; });
    waitOn(read);
    const QFuture<ClusterResult> result = batch.getLastClusterResult();
    waitOn(result);
    batchMs += double(t.nsecsElapsed()) / 1e6;
    faces = result.result().imageResults.empty() ? 0 : qint64(result.result().imageResults[0].faces.size());

    t.restart();
    const QFuture<std::pair<bool, int>> stored = controller.detectGroupFacesAndPersist(0.93, 0.06);
    waitOn(stored);
    roundMs += double(t.nsecsElapsed()) / 1e6;
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    benchmark::DoNotOptimize(stored.result());
    const QFuture<void> reloaded = controller.refreshAll();
    waitOn(reloaded);
    kept = qint64(controller.groupFaces().size());
  }
  state.counters["batch_ms"] = batchMs / double(state.iterations());
  state.counters["detect_store_ms"] = roundMs / double(state.iterations());
  state.counters["ratio"] = roundMs / batchMs;
  state.counters["faces"] = double(faces);
  state.counters["stored"] = double(kept);
}

BENCHMARK(BM_DetectAndPersistOverBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(5));

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
  QCoreApplication app(argc, argv);
  const bool started = zv::bench::start_engine([] {
    for (const char* id : {"face_detection", "face_recognition", "face_quality"}) {
      zv::bench::await_turning(
          loadModel(QString::fromLatin1(id), modelsDir() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()));
    }
  });
  if (!started) return 1;
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("detect and store / the batch alone", reporter.counter("BM_DetectAndPersistOverBatch", "ratio"), 1.1);
  });
}
