#include "page/component/group_photo_roster/gpr_overlay_layer.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace zv {

namespace {

// Box strokes and label outlines reach this far past the photo, in screen
// pixels, at any zoom.
constexpr int kGprOverlayBleed = 8;

// Faces on [screen] (photo pixels) and inside the input's visible part:
// those the picture would save drawing. Zoomed in, a few faces on screen
// cost less drawn straight than a blend of a screen-sized picture.
int gprOverlayFacesOnScreen(const GprFaceOverlayInput& in, const QRectF& screen) {
  int n = 0;
  for (const GprGroupFace& f : in.faces) {
    const QRectF box(f.x, f.y, f.width, f.height);
    n += screen.intersects(box) && (!in.visible || in.visible->intersects(box)) ? 1 : 0;
  }
  return n;
}

}  // namespace

void GprOverlayLayer::paint(QPainter& p, const GprFaceOverlayInput& given) {
  GprFaceOverlayInput in = given;
  in.textSizes = &text_sizes_;
  QPaintDevice* device = p.device();
  const QTransform t = p.combinedTransform();
  // Only plain scaling and moving keep the picture's pixels where the
  // painter would put them; labels stay inside the photo (plus the bleed).
  const QRectF screenInPhoto =
      device ? t.inverted().mapRect(QRectF(0, 0, device->width(), device->height())) : QRectF();
  if (!device || t.type() > QTransform::TxScale || !t.isInvertible() ||
      gprOverlayFacesOnScreen(in, screenInPhoto) < kMinFaces) {
    key_.reset();
    picture_ = QImage();
    faces_.clear();
    GprFaceOverlayPainter(in).paint(p, in.photoSize);
    return;
  }
  const QRect screen(QPoint(0, 0), QSize(device->width(), device->height()));
  const QRect area = t.mapRect(QRectF(QPointF(0, 0), in.photoSize))
                         .toAlignedRect()
                         .adjusted(-kGprOverlayBleed, -kGprOverlayBleed, kGprOverlayBleed, kGprOverlayBleed) &
                     screen;
  if (area.isEmpty()) return;
  const qreal ratio = device->devicePixelRatioF();
  const Key key{in.faces.constData(), in.faces.size(), in.matchColouring, in.boxStroke, in.zoom, in.photoSize,
                in.hoveredFaceId,     in.rowLinesActive, in.visible,  in.shown,   t,       area,    ratio,
                device->logicalDpiX(), device->logicalDpiY()};
  if (key_ != key) {
    picture_ = QImage((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    // Text is measured and sized for the screen's resolution.
    picture_.setDotsPerMeterX(int(std::lround(key.dpiX / 0.0254)));
    picture_.setDotsPerMeterY(int(std::lround(key.dpiY / 0.0254)));
    picture_.fill(Qt::transparent);
    QPainter layer(&picture_);
    layer.setRenderHints(p.renderHints());
    layer.translate(-area.topLeft());
    layer.setWorldTransform(t, true);
    GprFaceOverlayPainter(in).paint(layer, in.photoSize);
    layer.end();
    key_ = key;
    faces_ = in.faces;
    ++renders_;
  }
  p.save();
  p.resetTransform();
  p.drawImage(area.topLeft(), picture_);
  p.restore();
}

}  // namespace zv
