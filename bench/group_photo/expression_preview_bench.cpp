// The expression editor's preview as the face flyout runs it: from a slider
// release (the preview's immediate fetch) to the new crop decoded and
// painted offscreen, through the detail controller and the engine client,
// beside operation 78 (the expression-edited crop) called alone on the same
// face in the same run. Goal: release-to-shown ≤ 1.1 × operation 78. Real
// engine on a 24 MP photo, stand-in landmark and expression models.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "ogp_fusion_photos.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "service/native/engine_call.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "../support/event_loop_wait.hpp"
#include "../support/ogp_ready_detail.hpp"
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

struct PreviewScene {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<OgpProjectDetailController> detail;
  OgpFaceModel face;
  QString photo;

  PreviewScene() {
    zv::bench::await_turning(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    const QString models = testing_support::fusionModelsDir();
    zv::bench::await_turning(loadModel(QStringLiteral("landmark_106"), models + QStringLiteral("/landmark_106.onnx"), QString()));
    zv::bench::await_turning(loadModel(QStringLiteral("live_portrait"),
                               models + QStringLiteral("/live_portrait/appearance_feature_extractor.onnx"), QString()));
    db = std::make_unique<AppDatabase>(AppDatabase::Options{dir.filePath(QStringLiteral("bench.db")), {}});
    AppPaths::ensureOgpProjectsRootExists();
    OgpProjectRepository projects(*db);
    const qint64 id = zv::bench::await_turning(projects.createProject(QStringLiteral("表情预览"), true));
    const OgpProject project = *zv::bench::await_turning(projects.getProject(id));
    photo = testing_support::writeFusionPhoto(project.path + QStringLiteral("/IMG_1.jpg"), 6000, 4000,
                                              QColor(170, 120, 90), 2.0f);
    const bridge::FaceDetection detection = testing_support::fusionFace(3000.0f, 2000.0f, 2.0f);
    const QString path = photo;
    const qint64 faceId = zv::bench::await_turning(db->runWrite([id, path, detection](SqliteConnection& c) {
      const qint64 image = c.insert("ogp_images", {{"project_id", id},
                                                   {"path", path},
                                                   {"width", 6000},
                                                   {"height", 4000},
                                                   {"created_at", 1},
                                                   {"is_deleted", 0}});
      return OgpClusterRepository::insertOgpFaceFromPipelineDetection(c, detection, std::vector<float>(8, 0.5f), false,
                                                                     image, 0.95);
    }));
    detail = zv::bench::open_ready_detail(project, db.get());
    for (const OgpFaceModel& f : zv::bench::await_turning(detail->facesOnImage(detail->images().first().id)))
      if (f.id == faceId) face = f;
    // Both paths find the face's base decoded and its landmarks cached.
    zv::bench::await_turning(detail->warmExpressionEditPreview(face));
  }
};

double previewBenchMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

OgpExpressionControls previewBenchSmile(double v) {
  OgpExpressionControls c = defaultOgpExpressionControls();
  c.smile = float(v);
  return c;
}

void BM_ExpressionPreviewReleaseToShownVsOp78(benchmark::State& state) {
  static PreviewScene scene;
  OgpExpressionEditPreview preview(scene.face, scene.detail.get(), defaultOgpExpressionControls(), 0.2, 0);
  preview.resize(374, 374);
  preview.show();
  while (preview.isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const bridge::FaceDetection detection = ogpFaceToDetection(scene.face);
  std::vector<double> shownMs, opMs, controllerMs;
  int runs = 0, counter = 0;
  for (auto _ : state) {
    const double v = 0.2 + 0.04 * double(runs % 40);
    const auto shown = [&] {
      QElapsedTimer t;
      t.start();
      const int generation = preview.generation();
      preview.setParameters(previewBenchSmile(v), 0.2, ++counter);
      while (preview.generation() == generation || preview.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      benchmark::DoNotOptimize(preview.grab());
      shownMs.push_back(double(t.nsecsElapsed()) / 1e6);

    };
    const auto alone = [&] {
      QElapsedTimer t;
      t.start();
      const bridge::Bytes bytes =
          zv::bench::await_turning(engineCall<EngineOp::optimal_group_photo_expression_edit_crop_preview>(
              scene.photo.toStdString(), detection, previewBenchSmile(v + 0.013), 0.2f));
      benchmark::DoNotOptimize(bytes.data());
      opMs.push_back(double(t.nsecsElapsed()) / 1e6);
      if (bytes.empty()) state.SkipWithError("operation 78 gave no preview");

    };
    // Alternate the order, so that neither always finds the engine just warmed by the other.
    if (runs % 2 == 0) {
      shown();
      alone();
    } else {
      alone();
      shown();
    }
    // The controller's own share: the same crop asked through it, no widget.
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(
        zv::bench::await_turning(scene.detail->expressionEditCropPreview(scene.face, previewBenchSmile(v + 0.007), 0.2)));
    controllerMs.push_back(double(t.nsecsElapsed()) / 1e6);
    ++runs;
  }
  // Medians: on a shared machine single runs swing by several times.
  state.counters["release_to_shown_ms"] = previewBenchMedian(shownMs);
  state.counters["op78_alone_ms"] = previewBenchMedian(opMs);
  state.counters["controller_call_ms"] = previewBenchMedian(controllerMs);
  // Each release beside the op 78 call next to it in time, which saw the same load.
  std::vector<double> ratios;
  for (size_t i = 0; i < shownMs.size() && i < opMs.size(); ++i)
    if (opMs[i] > 0) ratios.push_back(shownMs[i] / opMs[i]);
  state.counters["ratio"] = previewBenchMedian(ratios);
  state.counters["errors"] = preview.errorText() ? 1 : 0;
  if (preview.errorText()) state.SkipWithError("the preview showed an error");
}

BENCHMARK(BM_ExpressionPreviewReleaseToShownVsOp78)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(40))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  zv::testing_support::TestHome home;
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "ratio", "slider release to shown / operation 78 alone", 1.1);
  });
}
