// Painting with the group-photo brushes on a 3000 × 2250 preview that holds
// 200 committed strokes, shown at fit zoom in a 1400 × 1050 view: the time
// of one frame while dragging (pointer move, the stroke's new dabs rendered,
// the changed area painted) per tool, and of a live blur repaint once its
// 33 ms limit has passed, against QPainter drawing the same dabs
// as plain antialiased ellipses over the same picture in the same run. Also
// the committed picture's full render and a whole-view repaint. Runs
// offscreen; prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <memory>

#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"
#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"

namespace {

using namespace zv::ogp;

constexpr int kW = 3000;
constexpr int kH = 2250;
constexpr int kViewW = 1400;
constexpr int kViewH = 1050;
const int kCommitted = zv::bench::smoke_or(200, 20);
constexpr double kRadius = 34;  // 0.015 of the short side
const int kMoves = zv::bench::smoke_or(120, 12);

QImage benchPhoto(int shift) {
  QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, kW, kH);
  g.setColorAt(0, QColor::fromHsv((40 + shift) % 360, 120, 220));
  g.setColorAt(1, QColor::fromHsv((200 + shift) % 360, 160, 90));
  p.fillRect(img.rect(), g);
  QRandomGenerator rng(7 + shift);
  for (int i = 0; i < 400; ++i) {
    p.setBrush(QColor::fromHsv(rng.bounded(360), 150, 80 + rng.bounded(170)));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(rng.bounded(kW), rng.bounded(kH)), 10 + rng.bounded(60), 10 + rng.bounded(60));
  }
  return img;
}

QList<OgpCloneStampStroke> benchStrokes() {
  QList<OgpCloneStampStroke> out;
  QRandomGenerator rng(11);
  for (int i = 0; i < kCommitted; ++i) {
    OgpCloneStampStroke s;
    s.kind = i % 10 < 6 ? 0 : i % 10 < 8 ? 1 : 2;
    const double x = 100 + rng.bounded(kW - 400);
    const double y = 100 + rng.bounded(kH - 200);
    for (int k = 0; k < 12; ++k) s.points << float(x + k * 20) << float(y + 10 * std::sin(k / 2.0));
    s.brushRadius = kRadius;
    s.hardness = 0.5;
    s.opacity = s.kind == 2 ? 0.6 : 1;
    s.sourceX = x + 120;
    s.sourceY = y + 80;
    s.commitSeq = i + 1;
    if (s.kind == 1) s.protectionRegions = {{1, OgpEraserProtectionShape::ellipse, QRectF(x + 60, y - 40, 80, 80)}};
    out << s;
  }
  return out;
}

struct BrushBench {
  BrushBench() {
    inputs.enabled = true;
    inputs.W = kW;
    inputs.H = kH;
    inputs.rasters = {benchPhoto(0), {}, benchPhoto(90)};
    inputs.brushRadius = kRadius;
    inputs.strokes = benchStrokes();
    inputs.nextCommitSeq = kCommitted + 1;
    inputs.source = QPointF(2000, 1500);
    transform.scale = double(kViewW) / kW;
    transform.fitScale = transform.scale;
    transform.viewportSize = QSizeF(kViewW, kViewH);
    transform.contentSize = QSizeF(kW, kH);
  }
  OgpCloneStampInputs inputs;
  zv::ZoomableViewportTransform transform;
};

BrushBench& brushBench() {
  static BrushBench b;
  return b;
}

void benchWait(const QFuture<void>& f) {
  while (!f.isFinished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  QCoreApplication::processEvents();
}

void sendBenchMove(QWidget* w, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &move);
}

QPointF benchDragPoint(const zv::ZoomableViewportTransform& t, int i) {
  return t.toViewport(QPointF(600 + i * 8.0, 900 + 60 * std::sin(i / 10.0)));
}

// [pauseMs] between moves lets every move of a blur stroke past its
// repaint limit, so each frame repaints the live blur.
// The frames of a drag: each one [move] and the event loop's turn after it.
struct DragFrames {
  double worst = 0;
  double total = 0;
  int frames = 0;

  template <typename Move>
  void time(Move&& move) {
    QElapsedTimer frame;
    frame.start();
    move();
    QCoreApplication::processEvents();
    const double ms = double(frame.nsecsElapsed()) / 1e6;
    worst = std::max(worst, ms);
    total += ms;
    ++frames;
  }
  void report(benchmark::State& state) const {
    state.counters["frame_ms_mean"] = total / std::max(1, frames);
    state.counters["frame_ms_worst"] = worst;
  }
};

void runBrushFrames(benchmark::State& state, OgpRetouchTool tool, int pauseMs = 0) {
  BrushBench& b = brushBench();
  OgpCloneStampOverlay overlay(OgpCloneStampActions{{}, [](OgpCloneStampStroke) { return QtFuture::makeReadyFuture(); }});
  overlay.resize(kViewW, kViewH);
  overlay.setTransform(b.transform);
  OgpCloneStampInputs in = b.inputs;
  in.tool = tool;
  QElapsedTimer clock;
  clock.start();
  overlay.setInputs(in);
  overlay.show();
  benchWait(overlay.committedReady());
  state.counters["committed_render_ms"] = double(clock.elapsed());
  // One whole-view repaint (zoom or pan) over the committed picture.
  clock.restart();
  overlay.repaint();
  state.counters["full_view_repaint_ms"] = double(clock.nsecsElapsed()) / 1e6;

  DragFrames drag;
  for (auto _ : state) {
    {
      QMouseEvent press(QEvent::MouseButtonPress, benchDragPoint(b.transform, 0),
                        overlay.mapToGlobal(benchDragPoint(b.transform, 0)), Qt::LeftButton, Qt::LeftButton, {});
      QCoreApplication::sendEvent(&overlay, &press);
      QCoreApplication::processEvents();
    }
    const int moves = pauseMs > 0 ? kMoves / 4 : kMoves;
    for (int i = 1; i <= moves; ++i) {
      if (pauseMs > 0) {
        state.PauseTiming();
        QThread::msleep(pauseMs);
        state.ResumeTiming();
      }
      drag.time([&] { sendBenchMove(&overlay, benchDragPoint(b.transform, i)); });
    }
    state.PauseTiming();
    overlay.cancelStroke();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  drag.report(state);
}

void BM_BrushFrameClone(benchmark::State& state) { runBrushFrames(state, OgpRetouchTool::cloneStamp); }
void BM_BrushFrameEraser(benchmark::State& state) { runBrushFrames(state, OgpRetouchTool::eraser); }
void BM_BrushFrameBlur(benchmark::State& state) { runBrushFrames(state, OgpRetouchTool::blur); }
void BM_LiveBlurRepaint(benchmark::State& state) { runBrushFrames(state, OgpRetouchTool::blur, 34); }

// The same drag's dabs as plain antialiased ellipses, through the same
// widget repaint: per move, the changed area gets the photo, the committed
// picture and the dabs there.
class PlainEllipseView : public QWidget {
 public:
  PlainEllipseView(const BrushBench& b, QImage committed) : b_(b), committed_(std::move(committed)) {}
  void addPoint(QPointF content) {
    points_ << content;
    const QList<QPointF> dabs = cloneStrokeDabCenters(points_, kRadius);
    const QList<QPointF> fresh = dabs.mid(drawn_);
    drawn_ = int(dabs.size());
    dabs_ = dabs;
    if (fresh.isEmpty()) return;
    QRectF dirty;
    for (const QPointF& d : fresh) dirty |= QRectF(d.x() - kRadius, d.y() - kRadius, 2 * kRadius, 2 * kRadius);
    update(QRectF(b_.transform.toViewport(dirty.topLeft()), dirty.size() * b_.transform.scale).toAlignedRect());
  }
  int paints = 0;
  void reset() {
    points_.clear();
    dabs_.clear();
    drawn_ = 0;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter p(this);
    p.translate(b_.transform.offset);
    p.scale(b_.transform.scale, b_.transform.scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QPointF(0, 0), b_.inputs.rasters.intermediate);
    p.drawImage(QPointF(0, 0), committed_);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    for (const QPointF& d : dabs_) p.drawEllipse(d, kRadius, kRadius);
  }

 private:
  const BrushBench& b_;
  QImage committed_;
  QList<QPointF> points_;
  QList<QPointF> dabs_;
  int drawn_ = 0;
};

void BM_PlainEllipseFrames(benchmark::State& state) {
  BrushBench& b = brushBench();
  OgpBrushStampCache stamps;
  PlainEllipseView view(b, ogpRenderCommittedStrokes(b.inputs.strokes, b.inputs.rasters, stamps, kW, kH));
  view.resize(kViewW, kViewH);
  view.show();
  QCoreApplication::processEvents();
  const zv::ZoomableViewportTransform& t = b.transform;
  DragFrames drag;
  for (auto _ : state) {
    view.addPoint(t.toContent(benchDragPoint(t, 0)));
    QCoreApplication::processEvents();
    for (int i = 1; i <= kMoves; ++i) {
      drag.time([&] { view.addPoint(t.toContent(benchDragPoint(t, i))); });
    }
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
  // Each move's new dabs were painted.
  if (view.paints == 0) {
    state.SkipWithError("the plain view never painted");
    return;
  }
  drag.report(state);
  state.counters["paints"] = view.paints;
}

BENCHMARK(BM_BrushFrameClone)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_BrushFrameEraser)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_BrushFrameBlur)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_LiveBlurRepaint)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_PlainEllipseFrames)->Unit(benchmark::kMillisecond)->Iterations(zv::bench::rounds(3));

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // Goals of a drag frame: at most 3x the plain ellipses' frame and 16 ms;
    // a live blur repaint at most 33 ms.
    for (const char* tool : {"BM_BrushFrameClone", "BM_BrushFrameEraser", "BM_BrushFrameBlur"}) {
      const std::string what = std::string(tool) + " frame / plain ellipse frame";
      zv::bench::print_goal(what.c_str(),
                            reporter.counterRatio(tool, "frame_ms_mean", "BM_PlainEllipseFrames", "frame_ms_mean"), 3);
      const std::string alone = std::string(tool) + " frame mean / 16 ms";
      zv::bench::print_goal(alone.c_str(), reporter.counter(tool, "frame_ms_mean") / 16.0, 1);
    }
    zv::bench::print_goal("BM_LiveBlurRepaint frame mean / 33 ms",
                          reporter.counter("BM_LiveBlurRepaint", "frame_ms_mean") / 33.0, 1);
  });
}
