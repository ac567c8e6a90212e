// The best-group plan and the one-click run over 30 photos of 40 faces each
// (eye results already stored, so no engine eye batch), on a real database.
// Counters: plan_ms and run_ms. The run's recomposition of the base is
// left out, so run_ms is the application's own share of a run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "ogp_pose_faces.h"
#include "service/optimal_group_photo/ogp_auto_best_group_logic.h"
#include "service/tracking/tracking_service.h"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

constexpr int kBenchPhotos = 30;
constexpr int kBenchFaces = 40;

template <typename T>
T benchWait(QFuture<T> f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if constexpr (!std::is_void_v<T>) return f.result();
  else f.waitForFinished();
}

// A burst: person k sits at the same place on every photo; on each photo a
// few people blink, a different few on each.
OgpProject benchBurst(AppDatabase& db) {
  AppPaths::ensureOgpProjectsRootExists();
  OgpProjectRepository projects(db);
  const qint64 id = benchWait(projects.createProject(QStringLiteral("bench"), true));
  benchWait(db.runWrite([id](SqliteConnection& c) {
    c.transaction([&] {
      c.execute(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {id});
      QList<qint64> clusters;
      for (int k = 0; k < kBenchFaces; ++k) {
        clusters << c.insert("ogp_clusters", {{"project_id", id}, {"is_isolated", 0}, {"created_at", 1}, {"updated_at", 1}});
      }
      for (int i = 0; i < kBenchPhotos; ++i) {
        const qint64 image = c.insert("ogp_images", {{"project_id", id},
                                                     {"path", QStringLiteral("/bench/IMG_%1.jpg").arg(i)},
                                                     {"width", 6000},
                                                     {"height", 4000},
                                                     {"created_at", 1},
                                                     {"is_deleted", 0}});
        for (int k = 0; k < kBenchFaces; ++k) {
          testing_support::OgpPoseFaceSpec spec;
          spec.originX = 100 + 140 * (k % 10);
          spec.originY = 300 + 400 * (k / 10);
          const bool closed = (k + 3 * i) % 13 == 0;
          const qint64 face = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
              c, ogpFaceToDetection(testing_support::ogpPoseFace(0, spec)), std::vector<float>(8, 0.5f), closed, image,
              closed ? 0.05 : 0.95);
          c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {clusters[k], face});
        }
      }
    });
  }));
  return *benchWait(projects.getProject(id));
}

void BM_AutoBestPlanAndRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("bench.db")), {}});
    const OgpProject project = benchBurst(db);
    OgpDetailServices ds;
    ds.database = &db;
    ds.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{6000, 4000}); };
    OgpProjectDetailController detail(project, ds);
    benchWait(detail.reloadImagesKeepSelection(0));
    OgpEyeCheckServices es;
    es.basicModelsReady = [] { return true; };
    OgpDetailEyeCheck eyes(detail, es);
    OgpAutoBestServices as;
    as.basicModelsReady = [] { return true; };
    as.track = [](const QString&, const TrackOptions&) {};
    // The photos here have no pixels: the base's recomposition is left out.
    as.regenerateFusedPreview = [](qint64, OgpProgressCallback) { return QtFuture::makeReadyFuture(); };
    OgpAutoBestGroupRun run(detail, eyes, as);
    OgpClusterRepository clusters(db);
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    const auto plan = benchWait(OgpAutoBestGroupLogic::buildPlan(
        false, ogpAutoBestCandidatesFrom(clusters),
        [&clusters](qint64 imageId) { return clusters.getFacesForImage(imageId); }, std::nullopt, {}, project.id,
        detail.images()));
    const double planMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    benchWait(run.runAutoBestGroup({}));
    const double runMs = double(clock.nsecsElapsed()) / 1e6;

    state.PauseTiming();
    state.counters["plan_ms"] = planMs;
    state.counters["run_ms"] = runMs;
    state.counters["slots"] = plan ? plan->slotCount : -1;
    state.counters["replacements"] = plan ? double(plan->replacements.size()) : -1;
    state.ResumeTiming();
  }
}

BENCHMARK(BM_AutoBestPlanAndRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  zv::testing_support::TestHome home;
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
