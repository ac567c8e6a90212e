// The best-group plan and the one-click run over 30 photos of 40 faces each
// (eye results already stored, so no engine eye batch), on a real database
// and the real engine, beside the base's regeneration alone: operation 70 and
// its take on the compose steps of the rows the run stored, in the same run.
// Counters: plan_ms, run_ms (the whole run, its recomposition of the base
// included), run_regeneration_ms (that recomposition inside the run), op70_ms
// and run_over_op70. Goal: run ≤ 1.5 × operation 70.
// Both compositions find the base decoded and the fusion layers cleared.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "../support/event_loop_wait.hpp"
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"
#include "ogp_fusion_photos.h"
#include "service/native/engine_call.h"
#include "service/native/engine_lib.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/native/system_operations.h"
#include "service/optimal_group_photo/ogp_auto_best_group_logic.h"
#include "service/optimal_group_photo/ogp_fusion_compose_service.h"
#include "service/tracking/tracking_service.h"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

// The smoke run: a burst of 4 shots.
const int kBenchPhotos = zv::bench::smoke_or(30, 4);
constexpr int kBenchFaces = 40;
constexpr int kBenchWidth = 6000, kBenchHeight = 4000;
constexpr float kBenchFaceScale = 1.2f;

// Person k's place on every photo: ten across, four down.
QPointF autoBestBenchSeat(int k) { return {300.0 + 600.0 * (k % 10), 500.0 + 1000.0 * (k / 10)}; }

// The photos of the burst: one picture of the 40 faces, copied per shot;
// who blinks where is in the stored eye results.
struct AutoBestBenchPhotos {
  QTemporaryDir dir;
  QStringList paths;

  AutoBestBenchPhotos() {
    zv::bench::await_turning(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    zv::bench::await_turning(loadModel(QStringLiteral("landmark_106"),
                        testing_support::fusionModelsDir() + QStringLiteral("/landmark_106.onnx"), QString()));
    QList<QPair<QPointF, bool>> seats;
    for (int k = 0; k < kBenchFaces; ++k) seats.append({autoBestBenchSeat(k), false});
    paths << testing_support::writeFusionGroupPhoto(dir.filePath(QStringLiteral("IMG_0.jpg")), kBenchWidth,
                                                    kBenchHeight, kBenchFaceScale, seats);
    for (int i = 1; i < kBenchPhotos; ++i) {
      const QString copy = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i));
      if (!QFile::copy(paths.first(), copy)) std::abort();
      paths << copy;
    }
  }
};

AutoBestBenchPhotos& autoBestBenchPhotos() {
  static AutoBestBenchPhotos photos;
  return photos;
}

// A burst: person k sits at the same place on every photo; on each photo a
// few people blink, a different few on each. Poses are stored upright.
OgpProject benchBurst(AppDatabase& db, const QStringList& photos) {
  AppPaths::ensureOgpProjectsRootExists();
  OgpProjectRepository projects(db);
  const qint64 id = zv::bench::await_turning(projects.createProject(QStringLiteral("bench"), true));
  zv::bench::await_turning(db.runWrite([id, photos](SqliteConnection& c) {
    c.transaction([&] {
      c.execute(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {id});
      QList<qint64> clusters;
      for (int k = 0; k < kBenchFaces; ++k) {
        clusters << c.insert("ogp_clusters", {{"project_id", id}, {"is_isolated", 0}, {"created_at", 1}, {"updated_at", 1}});
      }
      for (int i = 0; i < kBenchPhotos; ++i) {
        const qint64 image = c.insert("ogp_images", {{"project_id", id},
                                                     {"path", photos[i]},
                                                     {"width", kBenchWidth},
                                                     {"height", kBenchHeight},
                                                     {"created_at", 1},
                                                     {"is_deleted", 0}});
        for (int k = 0; k < kBenchFaces; ++k) {
          const QPointF seat = autoBestBenchSeat(k);
          bridge::FaceDetection d = testing_support::fusionFace(float(seat.x()), float(seat.y()), kBenchFaceScale);
          d.headPitchDeg = 0;
          d.headYawDeg = 0;
          d.headRollDeg = 0;
          const bool closed = (k + 3 * i) % 13 == 0;
          const qint64 face = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
              c, d, std::vector<float>(8, 0.5f), closed, image, closed ? 0.05 : 0.95);
          c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {clusters[k], face});
        }
      }
    });
  }));
  return *zv::bench::await_turning(projects.getProject(id));
}

// Operation 70 and its take on the base's compose steps.
double autoBestOp70AloneMs(const QString& basePath, const std::vector<bridge::OgpFusionComposeStep>& steps) {
  QElapsedTimer t;
  t.start();
  zv::bench::await_turning(engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(
      basePath.toStdString(), steps));
  const bridge::Bytes packed = zv::bench::await_turning(engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>());
  benchmark::DoNotOptimize(packed.data());
  return double(t.nsecsElapsed()) / 1e6;
}

void BM_AutoBestPlanAndRun(benchmark::State& state) {
  const AutoBestBenchPhotos& photos = autoBestBenchPhotos();
  OptimalGroupPhotoService engine;
  double planMs = 0, runMs = 0, op70Ms = 0, inRunRegenerationMs = 0;
  int runs = 0, planSlots = 0, storedRows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("bench.db")), {}});
    const OgpProject project = benchBurst(db, photos.paths);
    OgpDetailServices ds;
    ds.database = &db;
    ds.imageDimensions = [](const QString&) {
      return QtFuture::makeReadyFuture(bridge::ImageDimensions{kBenchWidth, kBenchHeight});
    };
    OgpProjectDetailController detail(project, ds);
    zv::bench::await_turning(detail.reloadImagesKeepSelection(0));
    OgpEyeCheckServices es;
    es.basicModelsReady = [] { return true; };
    OgpDetailEyeCheck eyes(detail, es);
    OgpAutoBestServices as;
    as.basicModelsReady = [] { return true; };
    as.track = [](const QString&, const TrackOptions&) {};
    // The run's own recomposition, timed from its call to its end.
    as.regenerateFusedPreview = [&detail, &inRunRegenerationMs](qint64 id, OgpProgressCallback onProgress) {
      auto started = std::make_shared<QElapsedTimer>();
      started->start();
      return detail.regenerateFusedPreviewForImage(id, std::move(onProgress)).then([started, &inRunRegenerationMs] {
        inRunRegenerationMs += double(started->nsecsElapsed()) / 1e6;
      });
    };
    OgpAutoBestGroupRun run(detail, eyes, as);
    OgpClusterRepository clusters(db);
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    const auto plan = zv::bench::await_turning(OgpAutoBestGroupLogic::buildPlan(
        false, ogpAutoBestCandidatesFrom(clusters),
        [&clusters](qint64 imageId) { return clusters.getFacesForImage(imageId); }, std::nullopt, {}, project.id,
        detail.images()));
    planMs += double(clock.nsecsElapsed()) / 1e6;

    state.PauseTiming();
    if (!plan) {
      state.SkipWithError("no plan");
      return;
    }
    const OgpImageModel base = plan->baseImage;
    zv::bench::await_turning(engine.warmPreviewBase(base.path));
    zv::bench::await_turning(engine.clearFusionLayerCache());
    state.ResumeTiming();

    clock.restart();
    zv::bench::await_turning(run.runAutoBestGroup({}));
    runMs += double(clock.nsecsElapsed()) / 1e6;

    state.PauseTiming();
    zv::bench::await_turning(detail.fusedPreviews().waitJpegWrite(base.id));
    const QList<OgpFusionTimelineEntry> timeline = zv::bench::await_turning(detail.fusionTimelineFor(base.id));
    const std::vector<bridge::OgpFusionComposeStep> steps = zv::bench::await_turning(OgpFusionComposeService::buildComposeSteps(
        [&detail](const QList<OgpReplacementPair>& pairs) { return detail.buildReplaceOpsForPairs(pairs); },
        project.path, timeline));
    zv::bench::await_turning(engine.clearFusionLayerCache());
    op70Ms += autoBestOp70AloneMs(base.path, steps);
    planSlots = plan->slotCount;
    storedRows = int(timeline.size());
    ++runs;
    state.ResumeTiming();
  }
  if (runs == 0) return;
  // The run stored the rows the plan asked for.
  if (storedRows == 0) {
    state.SkipWithError("the run stored no replacement");
    return;
  }
  state.counters["plan_ms"] = planMs / runs;
  state.counters["run_ms"] = runMs / runs;
  state.counters["op70_ms"] = op70Ms / runs;
  state.counters["run_over_op70"] = runMs / op70Ms;
  state.counters["run_regeneration_ms"] = inRunRegenerationMs / runs;
  state.counters["slots"] = planSlots;
  state.counters["stored_rows"] = storedRows;
}

BENCHMARK(BM_AutoBestPlanAndRun)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  zv::testing_support::TestHome home;
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "run_over_op70", "one-click run / operation 70 and its take", 1.5);
  });
}
