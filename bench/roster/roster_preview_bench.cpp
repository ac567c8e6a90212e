// Frame time of the roster preview's content: a 6000 by 4000 group photo
// (decoded at 3000 wide, as the preview does) with 300 seated, named faces,
// their labels and outlines and the row lines growing, at zooms 0.1 and 4,
// against a bare drawImage of the same photo at the same zoom into the same
// viewport (goal: at most 2× and under 16 ms a frame). The labels go
// through the preview's own picture of them, as the widget draws them; a
// second case lays them out every frame, for comparison (no goal: those are
// the frames after a hover or a pan, not of the lines' growth). The two
// sides' frames are taken in turn, so that both meet the same load on a
// shared machine. Runs offscreen; prints figures, asserts nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "page/component/group_photo_roster/gpr_group_photo_preview.h"
#include "../support/frame_figures.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"

namespace {

constexpr QSize kPhoto(6000, 4000);
constexpr QSize kDecoded(3000, 2000);
constexpr QSize kViewport(1600, 1000);
constexpr int kRows = 10, kPerRow = 30;
const int kFrames = zv::bench::smoke_or(240, 3);
const int kWarmFrames = zv::bench::smoke_or(10, 1);

const QImage& decodedPhoto() {
  static const QImage img = [] {
    QImage out(kDecoded, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x)
        row[x] = qRgb(int(128 + 90 * std::sin(x * 0.01) * std::cos(y * 0.013)), (x * 255) / out.width(), 90);
    }
    return out;
  }();
  return img;
}

QList<zv::GprGroupFace> rosterFaces() {
  QList<zv::GprGroupFace> faces;
  qint64 id = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kPerRow; ++c) {
      zv::GprGroupFace f;
      f.id = ++id;
      f.width = 110;
      f.height = 130;
      f.x = 150 + c * 190 + (r % 2) * 40;
      f.y = 3700 - r * 360;
      f.gridRow = r + 1;
      f.gridCol = c + 1;
      f.matchedName = QStringLiteral("学生%1").arg(id);
      f.idImageId = id;
      faces << f;
    }
  }
  return faces;
}

// The viewport's mapping at [zoom], centred on the photo.
void placeAt(QPainter& p, double zoom) {
  p.translate(kViewport.width() / 2.0 - kPhoto.width() * zoom / 2, kViewport.height() / 2.0 - kPhoto.height() * zoom / 2);
  p.scale(zoom, zoom);
}

using zv::bench::FrameFigures;
using zv::bench::figuresOf;

double timedMs(const std::function<void()>& draw) {
  QElapsedTimer t;
  t.start();
  draw();
  return double(t.nsecsElapsed()) / 1e6;
}

// [keepLabels]: the labels kept between frames as the preview does (the
// frames of the lines' growth); otherwise laid out every frame (the cost
// of a frame after a hover or a pan).
void runCase(double zoom, bool keepLabels) {
  zv::GprOverlayLayer layer;
  QImage rosterCanvas(kViewport, QImage::Format_ARGB32_Premultiplied);
  QImage bareCanvas(kViewport, QImage::Format_ARGB32_Premultiplied);
  zv::GprPreviewFrame frame;
  frame.image = &decodedPhoto();
  frame.photoSize = QSizeF(kPhoto);
  frame.faces = rosterFaces();
  frame.matchColouring = true;
  frame.linesOn = true;
  // What the viewport exposes of the photo at this zoom.
  const QPointF topLeft(kPhoto.width() / 2.0 - kViewport.width() / 2.0 / zoom,
                        kPhoto.height() / 2.0 - kViewport.height() / 2.0 / zoom);
  frame.exposed = QRectF(topLeft, QSizeF(kViewport) / zoom);
  if (keepLabels) frame.overlayLayer = &layer;
  int tick = 0;
  const auto roster = [&] {
    frame.linesProgress = (tick++ % 25) / 24.0;  // the 420 ms growth at 60 frames a second
    QPainter p(&rosterCanvas);
    p.fillRect(rosterCanvas.rect(), Qt::black);
    placeAt(p, zoom);
    zv::paintGprPreviewFrame(p, frame, zoom);
    p.end();
  };
  const auto bare = [&] {
    QPainter p(&bareCanvas);
    p.fillRect(bareCanvas.rect(), Qt::black);
    placeAt(p, zoom);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(kPhoto)), decodedPhoto());
    p.end();
  };
  for (int i = 0; i < kWarmFrames; ++i) {
    roster();
    bare();
  }
  std::vector<double> rosterMs, bareMs;
  for (int i = 0; i < kFrames; ++i) {
    rosterMs.push_back(timedMs(roster));
    bareMs.push_back(timedMs(bare));
  }
  const FrameFigures r = figuresOf(std::move(rosterMs));
  const FrameFigures b = figuresOf(std::move(bareMs));
  const double ratio = r.medianMs / std::max(1e-9, b.medianMs);
  std::printf("zoom %-4g labels %-8s roster median %6.2f ms (p95 %6.2f)  bare drawImage %6.2f ms (p95 %6.2f)  ratio %.2f  %s\n",
              zoom, keepLabels ? "kept" : "redrawn", r.medianMs, r.p95Ms, b.medianMs, b.p95Ms, ratio,
              !keepLabels                         ? "(for comparison: not a frame of the lines' growth)"
              : ratio <= 2.0 && r.medianMs < 16 ? "goal met"
                                                : "GOAL MISSED");
  if (keepLabels) {
    char what[96];
    std::snprintf(what, sizeof what, "zoom %g frame / bare drawImage", zoom);
    zv::bench::print_goal(what, ratio, 2);
    std::snprintf(what, sizeof what, "zoom %g frame median / 16 ms", zoom);
    zv::bench::print_goal(what, r.medianMs / 16.0, 1);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("viewport %dx%d, photo %dx%d decoded at %dx%d, %d faces, %d frames a side taken in turn\n",
              kViewport.width(), kViewport.height(), kPhoto.width(), kPhoto.height(), kDecoded.width(),
              kDecoded.height(), kRows * kPerRow, kFrames);
  for (const double zoom : {0.1, 4.0}) {
    runCase(zoom, true);
    runCase(zoom, false);
  }
  return 0;
}
