// The application's JPEG export of 10 edited 24-MP group photos (5 face
// replacements and 20 strokes each) through the project's exporter, with the
// real engine and the stand-in landmark model. The anchor, in the same run,
// is the engine alone on the same photos: operation 68 (the timeline
// composed into the JPEG) and operation 66 (the strokes painted onto it),
// called back to back per photo. Counters: both wall times and their ratio
// (goal: at most 1.1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "ogp_fusion_photos.h"
#include "ogp_test_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/native/system_operations.h"
#include "../support/event_loop_wait.hpp"
#include "../support/ogp_ready_detail.hpp"
#include "../support/import_stand_in_engine.hpp"
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

// The smoke run exports one photo of a sixteenth of the pixels, its faces
// and strokes scaled with it.
const int kExportBenchPhotos = zv::bench::smoke_or(10, 1);
// The scale applies to each side: 0.25 of 6000 × 4000 gives 1500 × 1000. Both products are exact,
// so the casts to int below drop nothing.
const float kExportBenchScale = zv::bench::smoke_or(1.0f, 0.25f);
const int kExportBenchWidth = int(6000 * kExportBenchScale), kExportBenchHeight = int(4000 * kExportBenchScale);
constexpr int kExportBenchFaces = 5;
constexpr int kExportBenchStrokes = 20;

// Five faces across a 6000 × 4000 photo.
QPointF exportBenchFaceCentre(int k) { return QPointF(900 + k * 1050, 1400 + (k % 2) * 1200) * kExportBenchScale; }

// Builds the five replacements that the exporter's services and the bare engine run both get, so
// the two timings cover the same work. At full scale face 0 sits at (900, 1400), face 1 at (1950,
// 2600) and face 4 at (5100, 1400).
std::vector<bridge::OgpReplaceOp> exportBenchOps(const QString& donor) {
  std::vector<bridge::OgpReplaceOp> ops;
  for (int k = 0; k < kExportBenchFaces; ++k) {
    bridge::OgpReplaceOp op;
    op.donorImagePath = donor.toStdString();
    const QPointF c = exportBenchFaceCentre(k);
    op.targetFace = testing_support::fusionFace(float(c.x()), float(c.y()), 2.0f * kExportBenchScale);
    // The centre and the 3.0 scale have to agree with how the benchmark writes the donor photo;
    // change them together.
    op.donorFace = testing_support::fusionFace(kExportBenchWidth / 2.0f, kExportBenchHeight / 2.0f, 3.0f * kExportBenchScale);
    op.fusionMode = 1;
    op.faceSharpenAmount = 0.2f;
    op.replaceRange = 2.3f;
    ops.push_back(op);
  }
  return ops;
}

// At full scale the strokes run down the left of the photo, from y = 120 for the first to 120 + 19
// × 130 = 2590 for the last, each a shallow bend between x = 100 and x = 1100.
QList<OgpCloneStampStroke> exportBenchStrokes() {
  QList<OgpCloneStampStroke> strokes;
  for (int s = 0; s < kExportBenchStrokes; ++s) {
    OgpCloneStampStroke stroke;
    const float k = kExportBenchScale, y = (120.0f + float(s) * 130.0f) * k;
    stroke.points = {100 * k, y, 600 * k, y + 40 * k, 1100 * k, y};
    stroke.brushRadius = 30 * k;
    stroke.sourceX = 1500 * k;
    stroke.sourceY = 1400 * k;
    // Every third stroke (s = 2, 5, … 17) is of kind 2, which makes 6 of the 20; the other 14 are
    // of kind 0.
    stroke.kind = s % 3 == 2 ? 2 : 0;
    // Runs from 10 to 29, above the blendSeq values 1 to 5 that the replacements get.
    stroke.commitSeq = s + 10;
    strokes << stroke;
  }
  return strokes;
}

// Times the export job first and the engine alone second, within one iteration, with a timer of
// its own: the benchmark's clock gives one figure and could not split the two. All set-up is done
// while that clock is paused.
void BM_ExportTenEditedPhotos(benchmark::State& state) {
  zv::bench::bind_engine_with_import_stand_ins();
  for (auto _ : state) {
    state.PauseTiming();
    // Declared first so that it is destroyed last: the database and the controllers are gone
    // before the folder is deleted.
    QTemporaryDir dir;
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("bench.db")), {}});
    const OgpProject project = zv::bench::create_bench_project(db);
    const qint64 projectId = project.id;
    const QString donor = testing_support::writeFusionPhoto(dir.filePath(QStringLiteral("donor.jpg")), kExportBenchWidth,
                                                            kExportBenchHeight, QColor(60, 90, 160),
                                                            3.0f * kExportBenchScale, true);
    QStringList photos;
    for (int i = 0; i < kExportBenchPhotos; ++i) photos << dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i));
    // Red is 120 + 10 × i, so the tenth photo gets 210. It has to stay within 255, which allows 14
    // photos at most.
    zv::bench::await_turning(QtConcurrent::run([photos] {
      for (int i = 0; i < photos.size(); ++i)
        testing_support::writeFusionPhoto(photos[i], kExportBenchWidth, kExportBenchHeight,
                                          QColor(120 + 10 * i, 150, 90), 3.0f * kExportBenchScale);
    }));
    QList<qint64> ids;
    // The lambda fills ids by reference, so the write is awaited here, before ids is read or
    // leaves scope.
    zv::bench::await_turning(db.runWrite([&](SqliteConnection& c) {
      const qint64 donorId = c.insert("ogp_images", {{"project_id", projectId}, {"path", donor}, {"created_at", 1}});
      for (const QString& path : photos) {
        const qint64 id = c.insert("ogp_images", {{"project_id", projectId}, {"path", path}, {"created_at", 2}});
        ids << id;
        for (int k = 0; k < kExportBenchFaces; ++k) {
          // Only a row for the replacement to point at: the geometry the engine works on comes
          // from exportBenchOps, not from this box.
          const QVariantMap face{{"x", 1.0}, {"y", 1.0}, {"width", 10.0}, {"height", 10.0}, {"feature", QByteArray(8, 0)}};
          QVariantMap target = face, source = face;
          target.insert("image_id", id);
          source.insert("image_id", donorId);
          // Each replacement gets its own pair of face rows, the target on the photo and the
          // source on the donor.
          OgpUpsertArgs a;
          a.projectId = projectId;
          a.targetFaceId = c.insert("ogp_faces", target);
          a.sourceFaceId = c.insert("ogp_faces", source);
          a.weights.fusionMode = kOgpFusionDirect;
          a.blendSeq = k + 1;
          OgpReplacementRepository::upsert(c, a);
        }
      }
      return 0;
    }));
    OgpDetailServices s;
    s.database = &db;
    OgpProjectDetailController detail(project, s);
    // Comes after the inserts, so the project's images and replacements are in the database before
    // the controller loads.
    zv::bench::await_turning(detail.initData());
    for (qint64 id : ids) {
      detail.replaceCloneStampStrokes(id, exportBenchStrokes());
      zv::bench::await_turning(detail.saveStrokes(id));
    }
    const std::vector<bridge::OgpReplaceOp> ops = exportBenchOps(donor);
    OgpExportServices e;
    // Both services ignore their arguments and answer at once with ready ops, so the export's time
    // holds no work for building them.
    e.buildReplaceOps = [ops](qint64, QList<OgpReplacementPair>) { return QtFuture::makeReadyFuture(ops); };
    e.buildComposeSteps = [ops](qint64, QList<OgpReplacementPair>, QList<OgpAiInpaintEdit>) {
      bridge::OgpFusionComposeStep step;
      step.replaceOps = ops;
      return QtFuture::makeReadyFuture(std::vector<bridge::OgpFusionComposeStep>{step});
    };
    OgpProjectExporter exporter(&detail, e);
    const QString appOut = dir.filePath(QStringLiteral("app"));
    const QString engineOut = dir.filePath(QStringLiteral("engine"));
    // Only the engine's folder is made here; the export job is handed a path that does not exist
    // yet.
    QDir().mkpath(engineOut);

    state.ResumeTiming();
    QElapsedTimer wall;
    wall.start();
    // The 95 is repeated in both engine calls below. Change all three together, or the ratio
    // compares different work.
    zv::bench::await_turning(exporter.runExportJob(appOut, PrExportScope::all, OgpExportFormat::jpg, 95, 0, {}, {}));
    // Read before the files are counted, so that the folder walk stays out of the application's
    // time.
    const qint64 appNs = wall.nsecsElapsed();
    state.PauseTiming();
    // One JPEG for each photo of the project, the donor's included.
    int written = 0;
    for (QDirIterator it(appOut, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
      ++written;
    // The full run expects 11 files, the smoke run 2. A short export would otherwise pass for a
    // fast one.
    if (written != photos.size() + 1) {
      state.SkipWithError(("the export wrote " + std::to_string(written) + " JPEG files").c_str());
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }

    // The engine alone: the same compose and strokes per photo, back to back.
    OptimalGroupPhotoService engine;
    // Converted before the timer restarts, so the engine's time holds only the two operations.
    std::vector<bridge::OgpCloneStampStroke> strokes;
    for (const OgpCloneStampStroke& st : exportBenchStrokes()) strokes.push_back(st.toBridge());
    bridge::OgpFusionComposeStep step;
    step.replaceOps = ops;
    wall.restart();
    for (int i = 0; i < photos.size(); ++i) {
      const QString out = engineOut + QStringLiteral("/IMG_%1.jpg").arg(i);
      zv::bench::await_turning(engine.composeFusionTimelineExportToJpeg(photos[i], {step}, out, 0, 95, {}));
      // Reads the JPEG just composed and writes the result over it, so the compose call must have
      // finished first.
      zv::bench::await_turning(engine.cloneStampApply(out, photos[i], strokes, out, 95, kExportBenchWidth / 2.0,
                                             kExportBenchHeight / 2.0));
    }
    const qint64 engineNs = wall.nsecsElapsed();
    state.counters["app_ms"] = double(appNs) / 1e6;
    state.counters["engine_ms"] = double(engineNs) / 1e6;
    state.counters["app_over_engine"] = engineNs > 0 ? double(appNs) / double(engineNs) : 0;
    // The benchmark stops its clock when the loop ends and expects to find it running.
    state.ResumeTiming();
  }
}

// Real time, because the work runs largely off this thread and its CPU time would miss it. The
// counters are assigned, not summed, so with more iterations only the last would show.
BENCHMARK(BM_ExportTenEditedPhotos)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Declared before the run so that it outlives every benchmark.
  zv::testing_support::TestHome home;
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // Finds the counter by its name, which must match the one set in the benchmark.
    zv::bench::print_counter_ratios(reporter, "app_over_engine", "export through the application / the engine alone", 1.1);
  });
}
