// Frame time of the zoomable viewport on a 50-megapixel photo: each frame is
// one wheel zoom step followed by a repaint into an image, drawn from the
// viewport's pyramid of halved copies, against the same frames drawn from
// the full image every time. Runs offscreen; prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>

#include "page/component/viewport/image_pyramid.h"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "page/component/viewport/zoomable_viewport.h"

namespace {

const int kW = zv::bench::smoke_or(8660, 866), kH = zv::bench::smoke_or(5774, 577);  // 50.0 megapixels
constexpr QSize kViewport(1600, 1000);
// A cycle is n steps in from the fit, then n out again, each by the largest
// wheel factor (1.1, then 1/1.1, so a cycle ends at the fit): 10 steps reach
// 2.6 times the fit, 40 steps 45 times (about 8x).
constexpr int kShortCycle = 10, kLongCycle = 40;
// 160 frames: whole cycles of either length.
constexpr int kFrames = 2 * 2 * kLongCycle;

const QImage& photo() {
  static const QImage img = [] {
    QImage out(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kH; ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < kW; ++x) {
        const int r = int(128 + 100 * std::sin(x * 0.002) * std::cos(y * 0.003));
        row[x] = qRgb(r, (x * 255) / kW, (y * 255) / kH ^ (x & 15));
      }
    }
    return out;
  }();
  return img;
}

// Zooms about the viewport centre, in then out, one step per call.
class ZoomCycle {
 public:
  explicit ZoomCycle(int stepsPerDirection) : steps_(stepsPerDirection) {}
  double nextDy() {
    const bool zoomIn = (step_ / steps_) % 2 == 0;
    ++step_;
    // The wheel scales by exp(-dy * 0.0011).
    const double dy = std::log(1.1) / 0.0011;
    return zoomIn ? -dy : dy;
  }

 private:
  int steps_;
  int step_ = 0;
};

void runFrames(benchmark::State& state, zv::ZoomableViewport& viewport) {
  QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
  const QPointF centre(kViewport.width() / 2.0, kViewport.height() / 2.0);
  ZoomCycle cycle(int(state.range(0)));
  double scaleSum = 0;
  for (auto _ : state) {
    viewport.wheelZoom(centre, cycle.nextDy());
    viewport.render(&frame);
    // The deferred scale and transform reports of the step, as a real frame runs them.
    QCoreApplication::processEvents();
    scaleSum += viewport.scale();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["mean_scale"] = scaleSum / std::max<double>(1, double(state.iterations()));
}

void BM_ZoomStepFromPyramid(benchmark::State& state) {
  zv::ZoomableViewport viewport;
  viewport.resize(kViewport);
  viewport.setImage(photo(), 1);
  runFrames(state, viewport);
  state.counters["levels"] = viewport.pyramid().levelCount();
}

void BM_ZoomStepFromFullImage(benchmark::State& state) {
  zv::ZoomableViewport viewport;
  viewport.resize(kViewport);
  const QImage& full = photo();
  viewport.setContentSize(QSizeF(full.size()));
  viewport.setContentKey(1);
  viewport.setContentPainter([&full](QPainter& p, const QRectF&, double) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(0, 0), full);
  });
  runFrames(state, viewport);
}

// What a new photo costs before its first frame.
void BM_PyramidBuild(benchmark::State& state) {
  for (auto _ : state) {
    zv::ImagePyramid pyramid(photo());
    benchmark::DoNotOptimize(pyramid.levelCount());
  }
}

// Whole cycles, so both ways of drawing see the same scales. Wall time: the
// raster engine spreads smooth scaling over worker threads.
void zoomCycles(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(kFrames))->Arg(kShortCycle)->Arg(kLongCycle);
}


BENCHMARK(BM_ZoomStepFromPyramid)->Apply(zoomCycles);
BENCHMARK(BM_ZoomStepFromFullImage)->Apply(zoomCycles);
BENCHMARK(BM_PyramidBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(3));

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("viewport %dx%d, photo %dx%d (%.1f MP)\n", kViewport.width(), kViewport.height(), kW, kH,
              double(kW) * kH / 1e6);
  photo();  // built once, outside every timing
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The anchor: QPainter scaling the full photo into the same frames.
  zv::bench::print_no_goal("none is set for the viewport's frame time, only that it draws a scaled level");
  for (const int cycle : {kShortCycle, kLongCycle}) {
    const std::string arg = "/" + std::to_string(cycle);
    const std::string what = "zoom frame from the pyramid / from the full image, cycle " + std::to_string(cycle);
    zv::bench::print_ratio(what.c_str(),
                           reporter.realRatio("BM_ZoomStepFromPyramid" + arg, "BM_ZoomStepFromFullImage" + arg));
  }
  benchmark::Shutdown();
  return 0;
}
