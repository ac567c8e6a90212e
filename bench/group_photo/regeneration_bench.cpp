// One edit's regeneration of a group photo's fused preview as the detail
// screen runs it (timeline, compose steps, operation 70 and its take through
// the preview slot's queue, pixels held and the screen told), on a 24 MP
// photo with 5 replacements, beside operation 70 and its take called alone
// and the service's preview call, in turn in the same run. Goal:
// regeneration ≤ 1.1 × operation 70. The background save is timed apart.
// Then the memory held after 50 photos' previews (3000 × 2000, 24 MB each)
// were regenerated, against the held-preview budget. Real engine, stand-in
// landmark model. With ZV_TRACE_REGENERATION set, one run of each side
// prints the interface thread's events first.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <vector>

#include "../support/event_loop_wait.hpp"
#include "../support/ogp_ready_detail.hpp"
#include "../support/event_loop_trace.hpp"
#include "../support/step_memory.hpp"
#include "controller/optimal_group_photo/ogp_fused_preview_state.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "ogp_fusion_photos.h"
#include "service/native/engine_call.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

struct RegenerationScene {
  QTemporaryDir dir;
  QString photo;
  QString donor;
  std::vector<bridge::OgpReplaceOp> ops;
  QList<OgpFusionTimelineEntry> timeline;

  RegenerationScene() {
    zv::bench::await_turning(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    zv::bench::await_turning(loadModel(QStringLiteral("landmark_106"),
                     testing_support::fusionModelsDir() + QStringLiteral("/landmark_106.onnx"), QString()));
    photo = testing_support::writeFusionPhoto(dir.filePath(QStringLiteral("group.jpg")), 6000, 4000,
                                              QColor(170, 120, 90), 1.2f);
    donor = testing_support::writeFusionPhoto(dir.filePath(QStringLiteral("donor.jpg")), 6000, 4000,
                                              QColor(60, 90, 160), 1.2f, true);
    QList<OgpReplacementPair> pairs;
    for (int i = 0; i < 5; ++i) {
      bridge::OgpReplaceOp op;
      op.donorImagePath = donor.toStdString();
      op.targetFace = testing_support::fusionFace(900.0f + 1050.0f * float(i), 2000.0f, 1.2f);
      op.donorFace = testing_support::fusionFace(3000.0f, 2000.0f, 1.2f);
      op.fusionMode = 1;
      op.faceSharpenAmount = 0.2f;
      op.replaceRange = 2.3f;
      ops.push_back(op);
      OgpReplacementPair pair;
      pair.targetFaceId = i + 1;
      pair.blendSeq = i + 1;
      pairs << pair;
    }
    timeline = ogpMergeFusionTimeline({}, pairs);
  }
  std::vector<OgpFusionComposeStep> steps() const {
    OgpFusionComposeStep s;
    s.replaceOps = ops;
    return {s};
  }
};

RegenerationScene& regenerationScene() {
  static RegenerationScene scene;
  return scene;
}

// The same photos and pairs in a project database, regenerated through the
// detail controller: its timeline, photo, faces and donor photos are read
// from there on every regeneration.
struct ControllerScene {
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<OgpProjectDetailController> detail;
  qint64 imageId = 0;
  QString photo;
  std::vector<OgpFusionComposeStep> steps;  // what the controller sends

  explicit ControllerScene(const RegenerationScene& from) {
    db = std::make_unique<AppDatabase>(AppDatabase::Options{from.dir.filePath(QStringLiteral("bench.db")), {}});
    AppPaths::ensureOgpProjectsRootExists();
    OgpProjectRepository projects(*db);
    const OgpProject project =
        *zv::bench::await_turning(projects.getProject(zv::bench::await_turning(projects.createProject(QStringLiteral("重新生成"), true))));
    // The very files of the other paths: the engine keeps one decoded
    // preview base, and another photo would make each side decode its own.
    photo = from.photo;
    const QString donor = from.donor;
    const std::vector<bridge::OgpReplaceOp> ops = from.ops;
    const qint64 projectId = project.id;
    const QString target = photo;
    const auto ids = zv::bench::await_turning(db->runWrite([projectId, target, donor, ops](SqliteConnection& c) {
      const auto addImage = [&](const QString& path) {
        return c.insert("ogp_images", {{"project_id", projectId},
                                       {"path", path},
                                       {"width", 6000},
                                       {"height", 4000},
                                       {"created_at", 1},
                                       {"is_deleted", 0}});
      };
      const qint64 image = addImage(target);
      const qint64 donorImage = addImage(donor);
      const std::vector<float> embedding(8, 0.5f);
      const qint64 donorFace = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
          c, ops.front().donorFace, embedding, false, donorImage, 0.95);
      for (const bridge::OgpReplaceOp& op : ops) {
        OgpUpsertArgs args;
        args.projectId = projectId;
        args.targetFaceId =
            OgpClusterRepository::insertOgpFaceFromPipelineDetection(c, op.targetFace, embedding, false, image, 0.95);
        args.sourceFaceId = donorFace;
        args.weights.fusionMode = op.fusionMode;
        args.weights.faceSharpenAmount = op.faceSharpenAmount;
        args.weights.replaceRange = op.replaceRange;
        OgpReplacementRepository::upsert(c, args);
      }
      return image;
    }));
    imageId = ids;
    detail = zv::bench::open_ready_detail(project, db.get());
    OgpProjectDetailController* d = detail.get();
    const QList<OgpFusionTimelineEntry> timeline = zv::bench::await_turning(d->fusionTimelineFor(imageId));
    steps = zv::bench::await_turning(OgpFusionComposeService::buildComposeSteps(
        [d](const QList<OgpReplacementPair>& pairs) { return d->buildReplaceOpsForPairs(pairs); }, project.path,
        timeline));
  }
};

zv::bench::EventLoopTrace& loopTrace() {
  static zv::bench::EventLoopTrace trace;
  return trace;
}

// When the screen was first told of new pixels since the clock started.
struct ShownClock {
  QElapsedTimer timer;
  qint64 shownNs = -1;
  void start() {
    timer.start();
    shownNs = -1;
  }
};

OgpFusedPreviewHost benchHost(const QString& folder, std::shared_ptr<OptimalGroupPhotoService> engine,
                              std::function<std::vector<bridge::OgpReplaceOp>()> ops,
                              QList<OgpFusionTimelineEntry> timeline, QString base,
                              std::shared_ptr<ShownClock> shown = {}) {
  OgpFusedPreviewHost h;
  h.projectFolder = folder;
  h.compose = std::make_shared<OgpFusionComposeService>(std::move(engine));
  h.timelineFor = [timeline](qint64) {
    QList<OgpFusionTimelineEntry> copy = timeline;
    return QtFuture::makeReadyFuture(std::move(copy));
  };
  h.resolveImage = [base](qint64 id) { return QtFuture::makeReadyFuture(std::optional(OgpImageModel{id, 1, base})); };
  h.logicalSizeForId = [](qint64) { return QtFuture::makeReadyFuture(OgpLogicalSize{4000, 6000}); };
  h.workBaseAbsPath = [](const OgpImageModel& i) { return i.path; };
  h.buildReplaceOps = [ops](const QList<OgpReplacementPair>&) { return QtFuture::makeReadyFuture(ops()); };
  h.refreshEditFlags = [](qint64) { return QtFuture::makeReadyFuture(); };
  h.notify = [shown] {
    loopTrace().mark(QStringLiteral("screen told"));
    if (shown && shown->shownNs < 0) shown->shownNs = shown->timer.nsecsElapsed();
  };
  return h;
}

// Timed to the moment the taken pixels are in the program's memory: the
// copy a future's result() makes of them, and their release, come after the
// clock is read, on every side.
double op70AloneMs(const QString& photo, const std::vector<OgpFusionComposeStep>& steps) {
  QElapsedTimer t;
  t.start();
  zv::bench::await_turning(engineCall<EngineOp::optimal_group_photo_compose_fusion_timeline_preview_with_progress>(
      photo.toStdString(), steps));
  loopTrace().mark(QStringLiteral("run ended"));
  const QFuture<bridge::Bytes> taken = engineCall<EngineOp::take_optimal_group_photo_preview_batch_result>();
  zv::bench::await_turning(QFuture<void>(taken));
  loopTrace().mark(QStringLiteral("taken"));
  const double ms = double(t.nsecsElapsed()) / 1e6;
  benchmark::DoNotOptimize(taken.result().data());
  return ms;
}

double serviceCallMs(OptimalGroupPhotoService& service, const RegenerationScene& scene) {
  QElapsedTimer t;
  t.start();
  const QFuture<QByteArray> composed = service.composeFusionTimelinePreviewWithProgress(scene.photo, {}, scene.steps());
  zv::bench::await_turning(QFuture<void>(composed));
  const double ms = double(t.nsecsElapsed()) / 1e6;
  benchmark::DoNotOptimize(composed.result().constData());
  return ms;
}

struct Regeneration {
  double shownMs = 0;
  double savedMs = 0;  // from shown to the end of the background save
};

// Timed to the moment the screen is told of the new pixels, which it then
// shows. The save to fused_<id>.jpg starts right after, in the background
// (its pixels reach the engine on a worker): the screen does not wait for
// it, so it is not part of the figure, but it has ended before anything
// else is timed.
Regeneration regenerationMs(OgpFusedPreviewState& previews, ShownClock& shown) {
  shown.start();
  zv::bench::await_turning(previews.regenerate(1));
  zv::bench::await_turning(previews.waitJpegWrite(1));
  const double shownMs = double(shown.shownNs) / 1e6;
  return {shownMs, double(shown.timer.nsecsElapsed()) / 1e6 - shownMs};
}

// To the moment the controller tells the screen of the new pixels.
double controllerRegenerationMs(ControllerScene& c) {
  QElapsedTimer t;
  t.start();
  qint64 shownNs = -1;
  const int epoch = c.detail->fusedPreviewEpochFor(c.imageId);
  const QMetaObject::Connection told =
      QObject::connect(c.detail.get(), &OgpProjectDetailController::changed, [&shownNs, &t, &c, epoch] {
        if (shownNs < 0 && c.detail->fusedPreviewEpochFor(c.imageId) != epoch) {
          shownNs = t.nsecsElapsed();
          loopTrace().mark(QStringLiteral("screen told"));
        }
      });
  zv::bench::await_turning(c.detail->regenerateFusedPreviewForImage(c.imageId));
  zv::bench::await_turning(c.detail->waitFusedPreviewJpegWrite(c.imageId));
  QObject::disconnect(told);
  return double(shownNs) / 1e6;
}

void BM_OneEditRegeneration24MpFiveReplacements(benchmark::State& state) {
  RegenerationScene& scene = regenerationScene();
  const auto ops = scene.ops;
  auto shown = std::make_shared<ShownClock>();
  OgpFusedPreviewState previews(benchHost(scene.dir.path(), std::make_shared<OptimalGroupPhotoService>(),
                                          [ops] { return ops; }, scene.timeline, scene.photo, shown));
  OptimalGroupPhotoService service;
  static ControllerScene stored(scene);
  const std::vector<OgpFusionComposeStep> steps = scene.steps();
  // Every path finds the preview base decoded and has run once.
  op70AloneMs(scene.photo, steps);
  regenerationMs(previews, *shown);
  serviceCallMs(service, scene);
  op70AloneMs(stored.photo, stored.steps);
  controllerRegenerationMs(stored);
  if (qEnvironmentVariableIsSet("ZV_TRACE_REGENERATION")) {
    loopTrace().start();
    op70AloneMs(scene.photo, steps);
    loopTrace().print("operation 70 and its take");
    loopTrace().start();
    regenerationMs(previews, *shown);
    loopTrace().print("regeneration, then its background save");
    loopTrace().start();
    controllerRegenerationMs(stored);
    loopTrace().print("through the controller, then its background save");
  }
  // Regeneration, operation 70, service call; through the controller, and
  // operation 70 with the steps the controller sends.
  std::vector<double> samples[5];
  double savedMs = 0;
  int runs = 0;
  for (auto _ : state) {
    // Each goes first in turn, so that none always follows the same one
    // (the engine's threads may still be winding down).
    for (int k = 0; k < 5; ++k) {
      const int which = (runs + k) % 5;
      if (which == 0) {
        const Regeneration r = regenerationMs(previews, *shown);
        samples[0].push_back(r.shownMs);
        savedMs += r.savedMs;
        state.SetIterationTime(samples[0].back() / 1e3);
      } else if (which == 1) {
        samples[1].push_back(op70AloneMs(scene.photo, steps));
      } else if (which == 2) {
        samples[2].push_back(serviceCallMs(service, scene));
      } else if (which == 3) {
        samples[3].push_back(controllerRegenerationMs(stored));
      } else {
        samples[4].push_back(op70AloneMs(stored.photo, stored.steps));
      }
    }
    ++runs;
  }
  // On a busy machine the engine's own time varies by half; the medians
  // say more than the means, and the median of each round's own ratio most:
  // the sides of one round ran side by side, under the same load.
  const auto mean = [runs](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / runs; };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  state.counters["regeneration_ms"] = mean(samples[0]);
  state.counters["op70_ms"] = mean(samples[1]);
  state.counters["service_ms"] = mean(samples[2]);
  state.counters["background_save_ms"] = savedMs / runs;
  state.counters["regeneration_over_op70"] = mean(samples[0]) / mean(samples[1]);
  state.counters["service_over_op70"] = mean(samples[2]) / mean(samples[1]);
  state.counters["median_regeneration_over_op70"] = median(samples[0]) / median(samples[1]);
  state.counters["median_service_over_op70"] = median(samples[2]) / median(samples[1]);
  state.counters["controller_ms"] = mean(samples[3]);
  state.counters["op70_controller_steps_ms"] = mean(samples[4]);
  state.counters["controller_over_op70"] = mean(samples[3]) / mean(samples[4]);
  state.counters["median_controller_over_op70"] = median(samples[3]) / median(samples[4]);
  const auto roundRatios = [](const std::vector<double>& side, const std::vector<double>& anchor) {
    std::vector<double> r;
    for (std::size_t i = 0; i < side.size() && i < anchor.size(); ++i) r.push_back(side[i] / anchor[i]);
    return r;
  };
  state.counters["round_median_regeneration_over_op70"] = median(roundRatios(samples[0], samples[1]));
  state.counters["round_median_controller_over_op70"] = median(roundRatios(samples[3], samples[4]));
}

// Hands out a fresh 3000 × 2000 packed preview per composition and saves
// nothing, so that only the held pixels count.
class ProducingGroupPhoto : public OptimalGroupPhotoService {
 public:
  QFuture<QByteArray> composeFusionTimelinePreviewWithProgress(const QString&, OgpProgressCallback,
                                                               const std::vector<OgpFusionComposeStep>&) override {
    QByteArray packed(8 + 3000 * 2000 * 4, char(0x7f));
    const quint32 w = 3000, h = 2000;
    for (int i = 0; i < 4; ++i) packed[i] = char(w >> (8 * i)), packed[4 + i] = char(h >> (8 * i));
    return QtFuture::makeReadyFuture(packed);
  }
  QFuture<QString> savePreviewRgbaAsJpeg(const QString&, const QByteArray&) override {
    return QtFuture::makeReadyFuture(QStringLiteral("Saved"));
  }
};

void BM_FiftyPhotosPreviewsHeld(benchmark::State& state) {
  QTemporaryDir dir;
  OgpReplacementPair pair;
  pair.blendSeq = 1;
  const std::vector<bridge::OgpReplaceOp> one(1);
  for (auto _ : state) {
    zv::bench::StepMemory memory;
    OgpFusedPreviewHost host = benchHost(dir.path(), std::make_shared<ProducingGroupPhoto>(), [one] { return one; },
                                         ogpMergeFusionTimeline({}, {pair}), dir.filePath(QStringLiteral("a.jpg")));
    const qint64 budget = host.heldBudgetBytes;
    OgpFusedPreviewState previews(std::move(host));
    const qint64 photos = zv::bench::smoke_or(50, 5);
    for (qint64 id = 1; id <= photos; ++id) {
      zv::bench::await_turning(previews.regenerate(id));
      zv::bench::await_turning(previews.waitJpegWrite(id));
    }
    memory.report(state);
    state.counters["held_MiB"] = double(previews.heldBytes()) / (1 << 20);
    state.counters["held_photos"] = previews.heldCount();
    state.counters["budget_MiB"] = double(budget) / (1 << 20);
    // The previews held stay within the budget, and the last one is kept.
    if (previews.heldCount() == 0 || previews.heldBytes() > budget) {
      state.SkipWithError("the held previews are none or past their budget");
      break;
    }
  }
}

// 40 rounds: on a machine shared with builds the medians of 15 moved by
// two fifths from run to run, those of 40 by about a fifth.
BENCHMARK(BM_OneEditRegeneration24MpFiveReplacements)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(40))->UseManualTime();
BENCHMARK(BM_FiftyPhotosPreviewsHeld)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  zv::testing_support::TestHome home;
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // The verdict: each round's own ratio, its sides run under the same load.
    zv::bench::print_counter_ratios(reporter, "round_median_regeneration_over_op70",
                                    "regeneration / operation 70 and its take, median of the rounds", 1.1);
    zv::bench::print_counter_ratios(reporter, "round_median_controller_over_op70",
                                    "through the controller / operation 70 with its steps, median of the rounds", 1.1);
  });
}
