// Frame time of the roster preview's content: a 6000 by 4000 group photo
// (decoded at 3000 wide, as the preview does) with 300 seated, named faces,
// their labels and outlines and the row lines growing, at zooms 0.1 and 4,
// against a bare drawImage of the same photo at the same zoom in the same
// run. The labels go through the preview's own picture of them, as the
// widget draws them; a second run lays them out every frame. Runs
// offscreen; prints figures, asserts nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "page/component/group_photo_roster/gpr_group_photo_preview.h"

namespace {

constexpr QSize kPhoto(6000, 4000);
constexpr QSize kDecoded(3000, 2000);
constexpr QSize kViewport(1600, 1000);
constexpr int kRows = 10, kPerRow = 30;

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

// state.range(1): 1 keeps the labels between frames as the preview does
// (the frames of the lines' growth), 0 lays them out every frame (the cost
// of a frame after a hover or a pan).
void BM_RosterPreviewFrame(benchmark::State& state) {
  const double zoom = state.range(0) / 10.0;
  zv::GprOverlayLayer layer;
  QImage canvas(kViewport, QImage::Format_ARGB32_Premultiplied);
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
  if (state.range(1)) frame.overlayLayer = &layer;
  int tick = 0;
  for (auto _ : state) {
    frame.linesProgress = (tick++ % 25) / 24.0;  // the 420 ms growth at 60 frames a second
    QPainter p(&canvas);
    p.fillRect(canvas.rect(), Qt::black);
    placeAt(p, zoom);
    zv::paintGprPreviewFrame(p, frame, zoom);
    p.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
  state.SetLabel(QStringLiteral("zoom %1, 300 faces, labels %2")
                     .arg(zoom)
                     .arg(state.range(1) ? QStringLiteral("kept") : QStringLiteral("redrawn"))
                     .toStdString());
}

void BM_BareDrawImage(benchmark::State& state) {
  const double zoom = state.range(0) / 10.0;
  QImage canvas(kViewport, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&canvas);
    p.fillRect(canvas.rect(), Qt::black);
    placeAt(p, zoom);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(kPhoto)), decodedPhoto());
    p.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
  state.SetLabel(QStringLiteral("zoom %1, photo only").arg(zoom).toStdString());
}

BENCHMARK(BM_RosterPreviewFrame)->ArgsProduct({{1, 40}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawImage)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
