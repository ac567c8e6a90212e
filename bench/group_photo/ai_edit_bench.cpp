// One AI region edit of a 24-megapixel group photo through the detail
// controller, against a stand-in images-edits service on 127.0.0.1 that
// answers after a fixed 50 ms. The anchor, in the same run, is the engine
// alone on the same photo: operation 84 (the working rectangle fused) and
// operation 83 (the upload cut from it), plus the same 50 ms. The edit is
// timed twice: up to the stored edit with the photo's recompose left out
// (what the edit itself adds), and whole with the 24-MP recompose. Counters:
// the medians over the iterations of the times in milliseconds and of each
// iteration's ratios (goal for the first: ≤ 1.2).
// Each timing starts with the machine quiet: the page's warm-up of the photo
// has ended (a photographer frames a region long after the page opened), and
// the recomposed preview saved in the background after the whole edit has
// been written. The three timings take turns going first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "online_service/mini_http_server.h"
#include "service/ai_image/ai_image_api_settings.h"
#include "service/native/engine_lib.h"
#include "service/native/optimal_group_photo_service.h"
#include "storage/app_storage.h"
#include "../support/event_loop_wait.hpp"
#include "../support/ogp_ready_detail.hpp"
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "test_home.h"
#include "utils/app_paths.h"

namespace {

using namespace zv;
using namespace zv::ogp;

constexpr int kAiEditBenchW = 6000;
constexpr int kAiEditBenchH = 4000;
constexpr int kAiEditBenchAnswerMs = 50;
// The frame in preview pixels (the preview is 3000 × 2000).
const QRectF kAiEditBenchSelection(1200, 700, 400, 300);

void aiEditBenchWritePhoto(const QString& path) {
  QImage image(kAiEditBenchW, kAiEditBenchH, QImage::Format_RGB32);
  for (int y = 0; y < kAiEditBenchH; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kAiEditBenchW; ++x) {
      const uint n = (uint(x) * 2654435761u) ^ (uint(y) * 40503u);
      row[x] = qRgb(60 + x * 120 / kAiEditBenchW + int(n & 15), 50 + y * 110 / kAiEditBenchH + int((n >> 4) & 15),
                    90 + int((n >> 8) & 15));
    }
  }
  if (!image.save(path, "JPEG", 92)) std::abort();
}

double aiEditBenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_AiEditOf24MpPhoto(benchmark::State& state) {
  static const bool bound = [] {
    zv::bench::await_turning(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    return true;
  }();
  (void)bound;
  const QByteArray answerPng = [] {
    QImage red(1024, 1024, QImage::Format_RGB32);
    red.fill(QColor(200, 40, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return png;
  }();
  const QByteArray answerBody = R"({"data":[{"b64_json":")" + answerPng.toBase64() + R"("}]})";
  standin::MiniHttpServer server([&](const standin::HttpRequest&) {
    QThread::msleep(kAiEditBenchAnswerMs);
    return standin::HttpResponse::json(answerBody);
  });
  if (!server.listen()) {
    state.SkipWithError("no loopback port");
    return;
  }
  const AiImageApiSettings settings(
      AiImageModelConnection{QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()), QStringLiteral("sk-bench"), {}});
  zv::bench::await_turning(settings.save());

  std::vector<double> storedMs, wholeMs, anchorMs, storedRatio, wholeRatio;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    AppDatabase db(AppDatabase::Options{dir.filePath(QStringLiteral("bench.db")), {}});
    const OgpProject project = zv::bench::create_bench_project(db);
    const QString photo = project.path + QStringLiteral("/IMG_0001.jpg");
    zv::bench::await_turning(QtConcurrent::run(aiEditBenchWritePhoto, photo));
    zv::bench::await_turning(db.runWrite([&](SqliteConnection& c) {
      return c.insert("ogp_images", {{"project_id", project.id},
                                     {"path", photo},
                                     {"created_at", 1},
                                     {"width", kAiEditBenchW},
                                     {"height", kAiEditBenchH}});
    }));

    // One edit through the controller, from a photo without edits.
    const auto editMs = [&](bool recompose) {
      zv::bench::await_turning(db.runWrite([](SqliteConnection& c) { return c.execute(QStringLiteral("DELETE FROM ogp_ai_inpaint_edits")); }));
      OgpDetailServices s;
      s.database = &db;
      if (!recompose) s.regenerateFusedPreview = [](qint64, std::function<void(const QString&)>) {
        return QtFuture::makeReadyFuture();
      };
      OgpProjectDetailController detail(project, s);
      zv::bench::await_turning(detail.initData());
      zv::bench::await_turning(detail.reloadAiImageApiSettings());
      const qint64 imageId = detail.selectedImage()->id;
      zv::bench::await_turning(detail.ensureWorkBaseLogicalForId(imageId));
      zv::bench::await_turning(detail.previewWarmup());
      detail.setAiInpaintSelection(kAiEditBenchSelection);
      QElapsedTimer wall;
      wall.start();
      zv::bench::await_turning(detail.runAiInpaint(QStringLiteral("去掉背景里的路人")));
      const double ms = double(wall.nsecsElapsed()) / 1e6;
      zv::bench::await_turning(detail.waitFusedPreviewJpegWrite(imageId));
      if (detail.aiInpaint().formResetSeq != 1) state.SkipWithError("the edit did not complete");
      return ms;
    };

    // The engine alone on the same rectangles: the selection grown by 48 px
    // (full resolution), then the upload cut around the selection.
    const auto engineMs = [&] {
      OptimalGroupPhotoService engine;
      const QRectF sel(kAiEditBenchSelection.x() * 2, kAiEditBenchSelection.y() * 2,
                       kAiEditBenchSelection.width() * 2, kAiEditBenchSelection.height() * 2);
      const bridge::OgpRectF roi{float(sel.x() - 48), float(sel.y() - 48), float(sel.width() + 96),
                                 float(sel.height() + 96)};
      QElapsedTimer wall;
      wall.start();
      const bridge::OgpInpaintFusionRoiResult region = zv::bench::await_turning(
          engine.prepareInpaintFusionRoi(photo, photo, kAiEditBenchW, kAiEditBenchH, 3000, 2000, roi, {}, {}));
      const QByteArray canvas(reinterpret_cast<const char*>(region.roiPackedRgba.data()),
                              qsizetype(region.roiPackedRgba.size()));
      zv::bench::await_turning(engine.prepareAiInpaintUpload(canvas, 48, 48, sel.width(), sel.height(), 0, true));
      // The working rectangle is the selection grown by 48 pixels each way.
      if (canvas.size() != 8 + qsizetype(sel.width() + 96) * qsizetype(sel.height() + 96) * 4)
        state.SkipWithError("the working rectangle is not the grown selection");
      return double(wall.nsecsElapsed()) / 1e6 + kAiEditBenchAnswerMs;
    };

    double stored = 0;
    double whole = 0;
    double anchor = 0;
    for (int k = 0; k < 3; ++k) {
      const int which = (runs + k) % 3;
      if (which == 0) stored = editMs(false);
      else if (which == 1) whole = editMs(true);
      else anchor = engineMs();
    }
    ++runs;
    storedMs.push_back(stored);
    wholeMs.push_back(whole);
    anchorMs.push_back(anchor);
    storedRatio.push_back(stored / anchor);
    wholeRatio.push_back(whole / anchor);
    state.ResumeTiming();
  }
  state.counters["edit_to_stored_ms"] = aiEditBenchMedian(storedMs);
  state.counters["edit_with_recompose_ms"] = aiEditBenchMedian(wholeMs);
  state.counters["ops_84_83_plus_50ms"] = aiEditBenchMedian(anchorMs);
  state.counters["stored_over_anchor"] = aiEditBenchMedian(storedRatio);
  state.counters["whole_over_anchor"] = aiEditBenchMedian(wholeRatio);
}

BENCHMARK(BM_AiEditOf24MpPhoto)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(5))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  zv::testing_support::TestHome home;
  QApplication app(argc, argv);
  zv::initAppStorage();
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_counter_ratios(reporter, "stored_over_anchor", "edit up to the stored edit / operations 84 and 83 plus 50 ms", 1.2);
    // The goal is the edit's own; the recompose after it has none.
    zv::bench::print_counter_ratios(reporter, "whole_over_anchor",
                                    "edit with the 24-MP recompose / operations 84 and 83 plus 50 ms (information, no goal)");
  });
}
