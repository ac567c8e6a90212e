// Frame time of the group-photo preview overlay on a 3000 × 2250 preview
// with 40 faces, against a bare QPainter::drawImage of the same preview (the
// raster the overlay holds) into the same 1600 × 1000 viewport in the same
// run, both fitted first (goal: at most 2× and under 16 ms a frame):
// - while the issue highlight animates (outlines drawn in part, dimming and
//   labels fading), switched off and on again whenever it comes to rest;
// - at zoom 4 with the highlight standing;
// - at zoom 4 with the highlight standing while a drag pans the view by
//   whole pixels every frame.
// The two sides' frames are taken in turn. A pan frame may move the frame
// before it (the viewport's frame reuse); the bare side draws every frame.
// Runs offscreen; prints figures, asserts nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "ogp_pose_faces.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/preview/ogp_highlight_animation.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "../support/ratio_reporter.hpp"
#include "../support/frame_figures.hpp"
#include "../support/smoke.hpp"

namespace {

constexpr int kPreviewW = 3000, kPreviewH = 2250;
constexpr QSize kViewportSize(1600, 1000);
constexpr int kFaces = 40;
const int kFrames = zv::bench::smoke_or(240, 10);

QImage benchPreview() {
  QImage out(kPreviewW, kPreviewH, QImage::Format_RGBA8888);
  for (int y = 0; y < kPreviewH; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < kPreviewW; ++x) {
      row[4 * x] = uchar(128 + 100 * std::sin(x * 0.004) * std::cos(y * 0.005));
      row[4 * x + 1] = uchar((x * 255) / kPreviewW);
      row[4 * x + 2] = uchar((y * 255) / kPreviewH);
      row[4 * x + 3] = 255;
    }
  }
  return out;
}

QByteArray benchPacked(const QImage& image) {
  QByteArray bytes(8 + qsizetype(image.width()) * image.height() * 4, '\0');
  qToLittleEndian<quint32>(quint32(image.width()), bytes.data());
  qToLittleEndian<quint32>(quint32(image.height()), bytes.data() + 4);
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(bytes.data() + 8 + qsizetype(y) * image.width() * 4, image.constScanLine(y), size_t(image.width()) * 4);
  }
  return bytes;
}

// Eight rows of five faces over a 4000 × 3000 working base, half of them
// with closed eyes, so the highlight outlines, dims and labels twenty.
QList<zv::ogp::OgpFaceModel> benchFaces() {
  QList<zv::ogp::OgpFaceModel> faces;
  for (int i = 0; i < kFaces; ++i) {
    zv::testing_support::OgpPoseFaceSpec spec;
    spec.originX = 300 + (i % 8) * 450;
    spec.originY = 400 + (i / 8) * 500;
    zv::ogp::OgpFaceModel f = zv::testing_support::ogpPoseFace(i + 1, spec);
    f.hasClosedEye = i % 2 == 0;
    faces << f;
  }
  return faces;
}

using zv::bench::FrameFigures;
using zv::bench::figuresOf;

// The two sides' frames taken in turn, so that both meet the same load
// on a shared machine; each side's own preparation runs untimed first.
std::pair<FrameFigures, FrameFigures> timeFramesInTurn(int frames, const std::function<void()>& beforeOverlay,
                                                       zv::ZoomableViewport& overlay,
                                                       const std::function<void()>& beforeBare,
                                                       zv::ZoomableViewport& bare) {
  QImage frame(kViewportSize, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> overlayMs, bareMs;
  const auto timeOne = [&frame](const std::function<void()>& before, zv::ZoomableViewport& viewport,
                                std::vector<double>& into) {
    if (before) before();
    QElapsedTimer t;
    t.start();
    viewport.render(&frame);
    into.push_back(double(t.nsecsElapsed()) / 1e6);
  };
  for (int i = 0; i < frames; ++i) {
    timeOne(beforeOverlay, overlay, overlayMs);
    timeOne(beforeBare, bare, bareMs);
  }
  return {figuresOf(std::move(overlayMs)), figuresOf(std::move(bareMs))};
}

void report(const char* what, const FrameFigures& overlay, const FrameFigures& bare) {
  const double ratio = overlay.medianMs / std::max(1e-9, bare.medianMs);
  std::printf("%-34s overlay median %6.2f ms (p95 %6.2f)  bare drawImage %6.2f ms (p95 %6.2f)  ratio %.2f  %s\n", what,
              overlay.medianMs, overlay.p95Ms, bare.medianMs, bare.p95Ms, ratio,
              ratio <= 2.0 && overlay.medianMs < 16 ? "goal met" : "GOAL MISSED");
  zv::bench::print_goal((std::string(what) + " frame / bare drawImage").c_str(), ratio, 2);
  zv::bench::print_goal((std::string(what) + " frame median / 16 ms").c_str(), overlay.medianMs / 16.0, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QImage preview = benchPreview();

  zv::ogp::OgpImageFaceOverlay overlay({});
  overlay.resize(kViewportSize.width(), kViewportSize.height() + 47);
  overlay.show();
  zv::ogp::OgpOverlayInputs in;
  in.image.id = 1;
  in.image.path = QStringLiteral("/bench/photo.jpg");
  in.workBasePath = in.displayPath = in.image.path;
  in.logicalSize = QSizeF(4000, 3000);
  in.faces = benchFaces();
  in.fusedRgba = benchPacked(preview);
  in.issueMarkHighlight = true;
  overlay.setInputs(in);
  // The memory preview decodes on a worker.
  QElapsedTimer wait;
  wait.start();
  while (overlay.rasters()->memoryPreview().isNull() && wait.elapsed() < 20000) QCoreApplication::processEvents();
  zv::ZoomableViewport& viewport = *overlay.viewport();

  // The bare side draws the very raster the overlay holds, in its format.
  const QImage held = overlay.rasters()->memoryPreview();
  if (held.isNull()) {
    std::printf("the overlay decoded no preview\n");
    return 1;
  }
  zv::ZoomableViewport bare;
  bare.resize(kViewportSize);
  bare.setContentSize(QSizeF(kPreviewW, kPreviewH));
  bare.setContentKey(1);
  bare.setContentPainter([&held](QPainter& p, const QRectF&, double) {
    p.drawImage(QRectF(0, 0, kPreviewW, kPreviewH), held);
  });
  bare.show();
  QCoreApplication::processEvents();
  // Both fitted before the first frame is timed.
  const double fitted = std::min(double(kViewportSize.width()) / kPreviewW, double(kViewportSize.height()) / kPreviewH);
  viewport.fitToViewport();
  bare.fitToViewport();
  wait.restart();
  while ((std::abs(viewport.scale() - fitted) > 1e-3 || std::abs(bare.scale() - fitted) > 1e-3) && wait.elapsed() < 5000) {
    QCoreApplication::processEvents();
  }
  std::printf("viewport %dx%d, preview %dx%d (held as QImage format %d), %d faces (%d marked)\n", kViewportSize.width(),
              kViewportSize.height(), held.width(), held.height(), int(held.format()), kFaces, kFaces / 2);
  std::printf("overlay scale %.3f, bare scale %.3f (fitted %.3f)\n", viewport.scale(), bare.scale(), fitted);

  // During the animation: each frame lets the animation advance as the event
  // loop would; whenever it rests, the highlight is switched the other way.
  zv::ogp::OgpHighlightAnimation* anim = overlay.highlight();
  int animatedFrames = 0;
  const auto advance = [&] {
    QCoreApplication::processEvents();
    const bool resting = !anim->strokeValue().running() && !anim->dimValue().running() && !anim->labelValue().running();
    if (resting) {
      in.issueMarkHighlight = !in.issueMarkHighlight;
      overlay.setInputs(in);
    } else {
      ++animatedFrames;
    }
  };
  const auto [animOverlay, animBare] =
      timeFramesInTurn(kFrames, advance, viewport, [] { QCoreApplication::processEvents(); }, bare);
  report("highlight animating, fitted", animOverlay, animBare);
  std::printf("  (%d of %d overlay frames drawn mid-animation)\n", animatedFrames, kFrames);

  in.issueMarkHighlight = true;
  overlay.setInputs(in);
  wait.restart();
  while (anim->labelValue().value() < 1 && wait.elapsed() < 5000) QCoreApplication::processEvents();
  viewport.setScaleCentered(4);
  bare.setScaleCentered(4);
  QCoreApplication::processEvents();
  const auto [zoomOverlay, zoomBare] = timeFramesInTurn(kFrames, [] { QCoreApplication::processEvents(); }, viewport,
                                                       [] { QCoreApplication::processEvents(); }, bare);
  std::printf("overlay scale %.2f, bare scale %.2f\n", viewport.scale(), bare.scale());
  report("zoom 4, highlight on", zoomOverlay, zoomBare);
  // A drag across the zoomed photo: a few pixels a frame, back and forth.
  const auto pan = [](zv::ZoomableViewport& view) {
    return [&view, panFrame = 0]() mutable {
      const int leg = (panFrame++ / 30) % 2 == 0 ? 1 : -1;
      view.applyPanDelta(QPointF(9 * leg, 4 * leg));
      QCoreApplication::processEvents();
    };
  };
  const auto [panOverlay, panBare] = timeFramesInTurn(kFrames, pan(viewport), viewport, pan(bare), bare);
  report("zoom 4, highlight on, panning", panOverlay, panBare);
  // The same view without the highlight: the squares alone.
  in.issueMarkHighlight = false;
  overlay.setInputs(in);
  wait.restart();
  while (anim->visual() && wait.elapsed() < 5000) QCoreApplication::processEvents();
  const auto [plainOverlay, plainBare] = timeFramesInTurn(kFrames, [] { QCoreApplication::processEvents(); }, viewport,
                                                         [] { QCoreApplication::processEvents(); }, bare);
  report("zoom 4, highlight off", plainOverlay, plainBare);
  return 0;
}
