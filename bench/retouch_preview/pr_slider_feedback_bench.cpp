// A slider moved on a 24-megapixel JPEG and on a real camera RAW file
// (Canon CR2), through the application's preview protocol on the engine
// library, as the retouch page drives it: the photo is shown without
// effects, its sessions are prepared while it is looked at, then the
// photographer moves a colour slider (first change, then later ones), a
// face slider and a skin slider. For each change: the time from the page's
// "pr_preview_update" to the quick render on the stage and to the finished
// full frame, beside the engine's bare pipeline time for the same change on
// the same frame (2000 px and the quick 720 px), measured in the same run
// by calling the engine's pipeline directly. Also the first change made at
// once after the photo is shown (nothing prepared yet: its first picture is
// the quick render from a quick session opened beside the full one, or on
// two cores the full frame, rendered before any quick session opens), and
// the longest stretch the interface thread went without turning its event
// loop.
// Goals: first change <= 0.8 s (JPEG), <= 1.5 s (CR2); later colour changes
// <= 120 ms and face or skin changes <= 300 ms to the quick render.
// The models are the small stand-ins of the tests (generator, detector,
// skin segmentation): face and skin figures hold their cost, not a real
// model's. Prints figures; asserts nothing.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "event_loop_gap.h"
#include "portrait_retouching/pipeline/executor.hpp"
#include "portrait_retouching/preview/session_lifecycle.hpp"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "service/portrait_retouch/pr_preview_protocol.h"
#include "service/portrait_retouch/pr_preview_support.h"

namespace {

using namespace zv;

QString workDir() {
  static const QString dir = [] {
    const QString d = QStringLiteral(ZV_TEST_TMP_DIR "/pr_slider_feedback");
    QDir(d).removeRecursively();
    QDir().mkpath(d);
    return d;
  }();
  return dir;
}

// The camera-like 24-megapixel fixture with two saturated squares the
// stand-in detector reads as faces.
QString writeJpeg() {
  const uint32_t w = bench::fixture_width(), h = bench::fixture_height();
  Rgb8Image pixels = bench::camera_like_pixels(w, h);
  bench::paint_face(pixels, bench::StandInFace{w / 4, h * 3 / 10, h * 12 / 100});
  bench::paint_face(pixels, bench::StandInFace{w * 65 / 100, h * 45 / 100, h * 12 / 100});
  const bench::PhotoFixture made =
      bench::write_camera_jpeg((workDir() + QStringLiteral("/photo_24mp.jpg")).toStdString(), pixels);
  bench::print_fixture("24 MP JPEG, two stand-in faces", made);
  return QString::fromStdString(made.path);
}

// A fresh copy, so nothing decoded for an earlier run is reused.
QString copyOf(const QString& source, const QString& name) {
  const QString out = workDir() + QLatin1Char('/') + name;
  QFile::remove(out);
  QFile::copy(source, out);
  return out;
}

template <typename T>
T await(QFuture<T> f) {
  QEventLoop loop;
  f.then(qApp, [&loop](auto&&...) { loop.quit(); }).onFailed(qApp, [&loop] { loop.quit(); });
  if (!f.isFinished()) loop.exec();
  return f.result();
}
void awaitVoid(QFuture<void> f, const char* what) {
  QEventLoop loop;
  bool failed = false;
  f.then(qApp, [&loop] { loop.quit(); }).onFailed(qApp, [&](const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", what, e.what());
    failed = true;
    loop.quit();
  });
  if (!f.isFinished()) loop.exec();
  if (failed) std::exit(1);
}

struct Change {
  const char* name;
  PrAdjustEdit edit;
};

PrAdjustState withEdits(const QList<PrAdjustEdit>& edits) {
  PrAdjustState s = PrAdjustState::defaults();
  for (const PrAdjustEdit& e : edits) s = s.copyWith(e);
  return s;
}

void send(qint64 id, const QString& path, const PrAdjustState& state) {
  PrPreviewUpdateEvent e;
  e.imagePath = path;
  e.imageId = id;
  e.params = prStateToRetouchParams(state);
  e.cacheDir = workDir() + QStringLiteral("/cache");
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
}

// Set when a frame, a session or the bare pipeline never came: the run then
// fails, whatever its figures, so that a smoke run cannot pass on it.
bool g_runFailed = false;

void failRun(const char* what) {
  std::printf("  FAILED: %s\n", what);
  g_runFailed = true;
}

struct Timing {
  double quickMs = -1;  // -1: no quick render came
  double fullMs = -1;
  qint64 gapMs = 0;
  qint64 busyMs = 0;  // the interface thread's own work in its longest stretch
};

// Sends the state and waits for the finished full frame.
Timing timeChange(PrPreviewProtocol& preview, qint64 id, const QString& path, const PrAdjustState& state) {
  Timing t;
  QElapsedTimer clock;
  const QImage before = preview.previewImage();
  QMetaObject::Connection seen = QObject::connect(&preview, &PrPreviewProtocol::changed, [&] {
    if (t.quickMs < 0 && preview.previewIsQuick()) t.quickMs = double(clock.nsecsElapsed()) / 1e6;
  });
  const testing_support::GapRun run = testing_support::measureEventLoopGap(
      [&] {
        clock.start();
        send(id, path, state);
      },
      [&] {
        if (t.fullMs < 0 && !preview.loading() && !preview.previewInFlight() && !preview.previewIsQuick() &&
            preview.previewImage().cacheKey() != before.cacheKey()) {
          t.fullMs = double(clock.nsecsElapsed()) / 1e6;
        }
        return t.fullMs >= 0;
      },
      120000);
  QObject::disconnect(seen);
  if (!run.finished) failRun("the finished frame did not come within 120 s");
  t.gapMs = run.longestGapMs;
  t.busyMs = run.busiestGapMs;
  return t;
}

// The engine's own pipeline on the same photo and frame, called directly.
double barePipelineMs(const std::string& path, uint32_t side, const bridge::PortraitRetouchParams& from,
                      const bridge::PortraitRetouchParams& to) {
  constexpr int64_t kBare = 777001;
  retouch_preview::release_preview_session(kBare);
  if (!retouch_preview::init_preview_session(path, kBare, side, false).ok()) {
    failRun("the bare pipeline's session did not open");
    return -1;
  }
  (void)pipeline::run_retouch_pipeline(kBare, from, false);
  std::vector<double> times;
  for (int i = 0; i < bench::rounds(3); ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)pipeline::run_retouch_pipeline(kBare, i % 2 == 0 ? to : from, false);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  retouch_preview::release_preview_session(kBare);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A time against its goal in the summary's form: the time over the goal, at
// most 1; a change that showed nothing is missing, not met.
void printTimeGoal(const char* label, const char* what, double ms, double goalMs) {
  const std::string name = std::string(label) + ": " + what + ", time / " + std::to_string(int(goalMs)) + " ms";
  zv::bench::print_goal(name.c_str(), ms >= 0 ? ms / goalMs : NAN, 1);
}

void row(const char* label, const char* what, const Timing& t, double bare2000, double bare720, double goalMs,
         bool goalOnQuick) {
  const double judged = goalOnQuick && t.quickMs >= 0 ? t.quickMs : t.fullMs;
  std::printf("  %-28s quick %8.1f ms   full %8.1f ms   | bare pipeline 2000px %7.1f ms, 720px %6.1f ms | gap %4lld ms (own work %3lld ms)"
              " | goal %s <= %.0f ms: %s\n",
              what, t.quickMs, t.fullMs, bare2000, bare720, static_cast<long long>(t.gapMs),
              static_cast<long long>(t.busyMs),
              goalOnQuick ? "quick" : "first frame", goalMs, judged >= 0 && judged <= goalMs ? "met" : "NOT met");
  printTimeGoal(label, what, judged, goalMs);
}

void runPhoto(const char* label, const QString& source, const char* suffix, double firstGoalMs, qint64 baseId) {
  std::printf("\n%s (%s)\n", label, qPrintable(source));
  PortraitRetouchingService service;
  PrPreviewProtocol preview(service);
  preview.setSliderFeedback(kPrPrepareSessionDelayMs, true);

  // The photo shown at once, the slider moved at once: nothing prepared.
  const QString atOnce = copyOf(source, QStringLiteral("at_once.%1").arg(QLatin1String(suffix)));
  send(baseId, atOnce, PrAdjustState::defaults());
  const Timing unprepared =
      timeChange(preview, baseId, atOnce, withEdits({PrAdjustEdit().exposure(0.3)}));
  // Its first picture: the quick render where a quick session opened first.
  const double firstPicture = unprepared.quickMs >= 0 ? unprepared.quickMs : unprepared.fullMs;
  std::printf("  %-28s quick %8.1f ms   full %8.1f ms (sessions opened by the change itself) | gap %4lld ms (own work %3lld ms)"
              " | goal first picture <= %.0f ms: %s | goal full frame <= %.0f ms: %s\n",
              "first change, at once", unprepared.quickMs, unprepared.fullMs, static_cast<long long>(unprepared.gapMs),
              static_cast<long long>(unprepared.busyMs), firstGoalMs,
              firstPicture >= 0 && firstPicture <= firstGoalMs ? "met" : "NOT met", firstGoalMs,
              unprepared.fullMs >= 0 && unprepared.fullMs <= firstGoalMs ? "met" : "NOT met");
  printTimeGoal(label, "first change, at once", firstPicture, firstGoalMs);
  printTimeGoal(label, "first change, at once, full frame", unprepared.fullMs, firstGoalMs);

  // Shown and looked at: the sessions are prepared meanwhile.
  const QString path = copyOf(source, QStringLiteral("looked_at.%1").arg(QLatin1String(suffix)));
  const qint64 id = baseId + 1;
  QElapsedTimer prepared;
  prepared.start();
  send(id, path, PrAdjustState::defaults());
  const bool ready = QTest::qWaitFor([&] { return preview.quickSessionReady(); }, 120000);
  std::printf("  %-28s %8.1f ms after the photo was shown (%s)\n", "prepared", double(prepared.nsecsElapsed()) / 1e6,
              ready ? "full and quick sessions open" : "the quick session did not open");
  if (!ready) failRun("the quick session did not open within 120 s");

  const std::string bare = path.toStdString();
  auto engineParams = [](const PrAdjustState& s) { return toEngineRetouchParams(prStateToRetouchParams(s)); };
  PrAdjustState last = PrAdjustState::defaults();
  auto step = [&](const char* what, const PrAdjustState& next, double goalMs, bool onQuick) {
    const Timing t = timeChange(preview, id, path, next);
    const double b2000 = barePipelineMs(bare, 2000, engineParams(last), engineParams(next));
    const double b720 = barePipelineMs(bare, 720, engineParams(last), engineParams(next));
    row(label, what, t, b2000, b720, goalMs, onQuick);
    last = next;
  };
  step("first change (colour)", withEdits({PrAdjustEdit().exposure(0.3)}), firstGoalMs, false);
  for (int i = 0; i < bench::rounds(4); ++i) {
    step("later colour change", withEdits({PrAdjustEdit().exposure(0.35 + 0.1 * i).contrast(0.1 * i)}), 120, true);
  }
  for (int i = 0; i < bench::rounds(3); ++i) {
    step("face change (slimming)",
         withEdits({PrAdjustEdit().exposure(0.65).contrast(0.3), PrAdjustEdit().faceSlimmingDegree(0.2 + 0.2 * i)}),
         300, true);
  }
  for (int i = 0; i < bench::rounds(3); ++i) {
    step("skin change (smoothing)",
         withEdits({PrAdjustEdit().exposure(0.65).contrast(0.3).faceSlimmingDegree(0.6),
                    PrAdjustEdit().retouchDegree(0.2 + 0.2 * i)}),
         300, true);
  }
  awaitVoid(service.releaseAllPreviewSessions(), "release");
}

bool loadModels() {
  for (const auto& [id, file] : {std::pair{"portrait_generator", "portrait_generator.onnx"},
                                  std::pair{"face_detection", "face_detection.onnx"},
                                  std::pair{"skin_seg", "skin_seg.onnx"}}) {
    const std::string model = inference_testing::model_path(file);
    if (!api::load_model(id, model, "").ok()) return false;
    awaitVoid(loadModel(QString::fromLatin1(id), QString::fromStdString(model), QString()), id);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  awaitVoid(initEngineLib(QStringLiteral(ZV_BIN_DIR)), "engine library");
  if (!loadModels()) {
    std::fprintf(stderr, "the stand-in models could not be loaded\n");
    return 1;
  }
  std::printf("Slider to finished frame through the preview protocol (quick: the 720 px render on the stage)\n");
  runPhoto("24-megapixel JPEG", writeJpeg(), "jpg", 800, 1000);
  // The smoke run's RAW is a small DNG: the CR2 takes seconds to develop on one core.
  const QString raw = QString::fromStdString(bench::raw_photo().path);
  if (!raw.isEmpty()) {
    runPhoto(bench::smoke() ? "small DNG" : "Canon CR2", raw, qPrintable(QFileInfo(raw).suffix()), 1500, 2000);
  } else {
    std::printf("\nCanon CR2: skipped, %s is missing (Debian package rawtran-doc)\n", bench::kCameraRawPath);
  }
  return g_runFailed ? 1 : 0;
}
