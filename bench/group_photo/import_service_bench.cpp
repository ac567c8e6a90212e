// The application's group-photo import of 30 photos into a project that
// holds 60 already, with the real engine and its stand-in models: once
// incremental (only the new photos analysed) and once full (every photo
// analysed again). The anchor is the engine's own time in the same run: the
// import pipeline (operation 60) and the clustering (operation 11), timed
// from their calls to the end of their streams. Counters: the whole
// import's wall time, the engine's, and their ratio (goal: at most 1.1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <cstdlib>

#include "data/database.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "ogp_test_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/face_cluster_service.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/native/system_operations.h"
#include "service/optimal_group_photo/import/ogp_image_import_service.h"
#include "../support/event_loop_wait.hpp"
#include "../support/import_stand_in_engine.hpp"
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

// Adds the time from a call to the end of the stream it returns.
template <typename T>
QFuture<T> timed(QFuture<T> stream, qint64* totalNs) {
  auto* clock = new QElapsedTimer();
  clock->start();
  auto* watcher = new QFutureWatcher<T>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, clock, totalNs] {
    *totalNs += clock->nsecsElapsed();
    delete clock;
    watcher->deleteLater();
  });
  watcher->setFuture(stream);
  return stream;
}

class TimedGroupPhoto : public OptimalGroupPhotoService {
 public:
  QFuture<OgpImportImageProgress> runImportPipelineBatch(const std::vector<OgpImportPipelineImageInput>& inputs,
                                                         bool eyes, double number) override {
    return timed(OptimalGroupPhotoService::runImportPipelineBatch(inputs, eyes, number), &ns);
  }
  qint64 ns = 0;
};

class TimedFaces : public FaceClusterService {
 public:
  QFuture<ClusterProgress> clusterFromPreparedImageResults(const std::vector<ImageFaceResult>& results) override {
    return timed(FaceClusterService::clusterFromPreparedImageResults(results), &ns);
  }
  qint64 ns = 0;
};

OgpImageImportOutcome importInto(AppDatabase& db, qint64 project, const QStringList& paths,
                                 OptimalGroupPhotoService& engine, FaceClusterService& faces) {
  OgpImageImportService service(project, db, engine, faces);
  OgpImportProgressController progress;
  OgpImageImportSession session(&progress);
  return zv::bench::await_turning(service.importPaths(paths, &session));
}

// full: one stored face loses its embedding, so every photo is analysed again.
void BM_ImportThirtyIntoSixty(benchmark::State& state, bool full) {
  zv::bench::bind_engine_with_import_stand_ins();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("bench.db")), {}});
    QDir(AppPaths::getDefaultOgpProjectsRoot()).removeRecursively();
    AppPaths::ensureOgpProjectsRootExists();
    OgpProjectRepository projects(db);
    const qint64 project = zv::bench::await_turning(projects.createProject(QStringLiteral("bench"), true));
    QStringList existing, fresh;
    // The smoke run: 1 photo into 2 (each takes seconds on one core).
    const int photos = zv::bench::smoke_or(90, 3);
    for (int i = 0; i < photos; ++i) {
      const QString path = testing_support::writeGroupPhoto(dir.path(), QStringLiteral("IMG_%1.jpg").arg(i, 3, 10, QLatin1Char('0')), i % 8);
      (i < photos * 2 / 3 ? existing : fresh) << path;
    }
    OptimalGroupPhotoService setupEngine;
    FaceClusterService setupFaces;
    if (importInto(db, project, existing, setupEngine, setupFaces).kind != OgpImageImportOutcome::Kind::success) {
      state.SkipWithError("setup import failed");
      break;
    }
    if (full) {
      zv::bench::await_turning(db.runWrite([](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE ogp_faces SET feature = x'00' WHERE id = (SELECT MIN(id) FROM ogp_faces)"));
      }));
    }
    TimedGroupPhoto engine;
    TimedFaces faces;
    state.ResumeTiming();
    QElapsedTimer wall;
    wall.start();
    const OgpImageImportOutcome outcome = importInto(db, project, fresh, engine, faces);
    const qint64 wallNs = wall.nsecsElapsed();
    state.PauseTiming();
    if (outcome.kind != OgpImageImportOutcome::Kind::success) {
      state.SkipWithError("import failed");
      break;
    }
    // The engine ran for the new photos.
    if (engine.ns == 0) {
      state.SkipWithError("the import never called the engine's pipeline");
      break;
    }
    const double engineMs = double(engine.ns + faces.ns) / 1e6;
    state.counters["import_ms"] = double(wallNs) / 1e6;
    state.counters["engine_ms"] = engineMs;
    state.counters["op60_ms"] = double(engine.ns) / 1e6;
    state.counters["op11_ms"] = double(faces.ns) / 1e6;
    state.counters["import_over_engine"] = engineMs > 0 ? double(wallNs) / 1e6 / engineMs : 0;
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(BM_ImportThirtyIntoSixty, incremental, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportThirtyIntoSixty, full, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The project folders and the data root stay in a home of their own.
  zv::testing_support::TestHome home;
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "import_over_engine", "import through the service / the engine alone", 1.1);
  });
}
