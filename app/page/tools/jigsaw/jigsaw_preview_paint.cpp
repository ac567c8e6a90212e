// Drawing the preview: canvas, artwork or PSD background, photos cut to
// their slots, frames and the dragged photo.
#include "page/tools/jigsaw/jigsaw_preview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "page/tools/jigsaw/jigsaw_picture_cache.h"
#include "service/jigsaw/svg_artwork_raster.h"

namespace zv::jigsaw {

namespace {

const QColor kPreviewAccent(0x00, 0xE6, 0x4B);
const QColor kPreviewArea(0x18, 0x18, 0x1A);

// Replaces the alpha instead of multiplying it, and works on a copy, so the shared colour
// constants stay as they are.
QColor previewAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// Two crossed bars, each an eighth of the size thick but at least 1: a size of 40 gives bars of 5.
void drawAddGlyph(QPainter& p, const QRectF& r, double size, const QColor& color) {
  const QPointF c = r.center();
  const double t = std::max(1.0, size / 8);
  p.fillRect(QRectF(c.x() - size / 2, c.y() - t / 2, size, t), color);
  p.fillRect(QRectF(c.x() - t / 2, c.y() - size / 2, t, size), color);
}

void drawAccentFrame(QPainter& p, const QRectF& r, double width, bool fill) {
  if (fill) p.fillRect(r, previewAlpha(kPreviewAccent, 0.1));
  p.setPen(QPen(kPreviewAccent, width));
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves in by half the width; a frame of 3 is inset by
  // 1.5 and its stroke stays inside the slot.
  p.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

}  // namespace

// Paints from back to front: area, canvas colour, artwork or PSD background, slots, frames, then
// the dragged photo. A message or the waiting arc replaces everything after the area colour.
void JigsawPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kPreviewArea);
  if (!c_) return;
  const JigsawToolController& c = *c_;
  const Scene s = scene();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!s.message.isEmpty()) {
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(previewAlpha(Qt::white, 0.54));
    // A failure's message sits above its retry button.
    const QRect area = s.retry ? QRect(40, 0, width() - 80, height() / 2 + 16) : rect();
    p.drawText(area, (s.retry ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignCenter) | Qt::TextWordWrap, s.message);
    return;
  }
  if (s.waiting) {
    p.setPen(QPen(kPreviewAccent, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise when positive, so the
    // minus sign turns the arc clockwise as spin_ grows. 270 degrees leaves a quarter open.
    p.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), -spin_ * 16, 270 * 16);
    return;
  }
  if (s.canvas.isEmpty()) return;
  p.fillRect(s.canvas, c.bgColor);
  p.save();
  // Slot rectangles are relative to the canvas corner. The matching restore has to come before the
  // dragged photo, which is placed in widget coordinates.
  p.translate(s.canvas.topLeft());
  if (s.kind == Kind::svg) paintArtwork(p, s);
  if (s.kind == Kind::psd) {
    const QString preview = c.selectedTemplate->psd()->previewPath;
    // The key must match the one given to failed() below. Until the picture arrives the plain
    // canvas colour shows; the pale fill appears only once loading has failed.
    const QImage bg = pictures_->picture(QStringLiteral("whole|") + preview, JigsawPictureCache::wholeFile(preview));
    const QRectF area(QPointF(0, 0), s.canvas.size());
    if (!bg.isNull()) p.drawImage(area, bg);
    else if (pictures_->failed(QStringLiteral("whole|") + preview)) p.fillRect(area, previewAlpha(Qt::white, 0.1));
  }
  for (const Slot& slot : s.places) paintSlot(p, s, slot);
  // Frames come after all the slots so that no neighbouring photo or shadow covers them. In
  // hands-free mode neither the selection nor the drop target is framed.
  if (!c.handsFreeMode) {
    for (const Slot& slot : s.places)
      if (slot.photo == c.currentIndex && slot.filled && c.currentIndex >= 0) {
        drawAccentFrame(p, slot.rect, 3, false);
        break;
      }
    if (c.dragSourceIndex && c.hoveredCellIndex && *c.hoveredCellIndex >= 0 && *c.hoveredCellIndex != *c.dragSourceIndex)
      for (const Slot& slot : s.places)
        if (slot.photo == *c.hoveredCellIndex) {
          drawAccentFrame(p, slot.rect, 2, true);
          break;
        }
  }
  p.restore();
  // The dragged photo follows the pointer.
  if (c.dragSourceIndex && c.dragMousePosition) {
    const int i = *c.dragSourceIndex;
    const QImage img = photoPicture(i, false);
    QSizeF size(100, 100);
    double opacity = 0.8;
    if (s.kind == Kind::longImage) {
      for (const Slot& slot : s.places)
        if (slot.photo == i) size = slot.rect.size();
      opacity = 0.7;
    }
    // Half of the default 100 × 100 ghost, which centres it under the pointer.
    const QPointF at = mapFromGlobal(*c.dragMousePosition) - QPointF(50, 50);
    const QRectF ghost(at, size);
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 77));
    p.drawRoundedRect(ghost.translated(2, 2), 4, 4);
    if (!img.isNull()) {
      QPainterPath clip;
      clip.addRoundedRect(ghost, 4, 4);
      p.save();
      p.setClipPath(clip);
      drawPlacedPhoto(p, ghost, ghost.size(), PhotoPlacement{img, c.photoTransforms.value(i), {}});
      p.restore();
    }
    p.setOpacity(1);
  }
}

// None when there is no edited SVG text. The key joins the text's hash with the size in device
// pixels, so an edit, a resize or a change of pixel ratio asks for a new picture. `draw` may be
// null; the function it receives holds its own copies of the text and size and does not refer back
// to the widget.
std::optional<QString> JigsawPreview::artworkKey(const Scene& s, std::function<QImage()>* draw) const {
  const auto text = editedSvg();
  if (!text) return std::nullopt;
  const double dpr = devicePixelRatioF();
  const QSize px(int(std::ceil(s.canvas.width() * dpr)), int(std::ceil(s.canvas.height() * dpr)));
  const QString copy = *text;
  if (draw) *draw = [copy, px] { return rasteriseSvgArtwork(copy.toUtf8(), px).image; };
  return QStringLiteral("svgart|%1|%2x%3").arg(qHash(*text)).arg(px.width()).arg(px.height());
}

void JigsawPreview::paintArtwork(QPainter& p, const Scene& s) {
  const QRectF area(QPointF(0, 0), s.canvas.size());
  std::function<QImage()> draw;
  const auto key = artworkKey(s, &draw);
  if (!key) {
    if (artworkLoading_) p.fillRect(area, previewAlpha(Qt::white, 0.1));
    return;
  }
  QImage art = pictures_->picture(*key, draw);
  // The last finished artwork is kept and stretched over the area while a new one is pending, so
  // that a resize or a filled slot does not blank the canvas.
  if (!art.isNull()) lastArtwork_ = art;
  if (!lastArtwork_.isNull()) p.drawImage(area, lastArtwork_);
}

// A decoded photo scaled once to the device pixels it covers a slot with, so
// that a repaint copies it instead of resampling it.
QImage JigsawPreview::coverScaled(const QImage& image, QSizeF slot) {
  if (image.isNull() || slot.isEmpty()) return image;
  const double dpr = devicePixelRatioF();
  // The larger ratio covers the slot: 4000 × 2000 in a slot of 250 × 250 at a pixel ratio of 2
  // gives 0.125 × 2 = 0.25, so a copy of 1000 × 500.
  const double k = std::max(slot.width() / image.width(), slot.height() / image.height()) * dpr;
  // Enlarging beforehand would add memory but no detail, so the original is returned.
  if (k >= 1) return image;
  const QSize target(std::max(1, int(std::ceil(image.width() * k))), std::max(1, int(std::ceil(image.height() * k))));
  const QString key = QStringLiteral("%1|%2x%3").arg(image.cacheKey()).arg(target.width()).arg(target.height());
  auto it = scaled_.find(key);
  if (it == scaled_.end()) {
    // Emptied as a whole before the insert, so it holds at most 49 copies; `it` is set again by
    // the insert, as clearing invalidates it.
    if (scaled_.size() > 48) scaled_.clear();
    it = scaled_.insert(key, image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return *it;
}

// The blurred shadows cost a pass over every pixel around the cell; cells of
// one size share one picture of them.
void JigsawPreview::paintCellShadow(QPainter& p, const QRectF& cell, double k) {
  // Room for the blur on every side: k = 2 gives 9 + 2 = 11, so a cell 100 wide gets a picture 122
  // wide. Drawing it back by the same pad puts the cell's outline where it belongs.
  const int pad = int(std::ceil(4.5 * k)) + 2;
  const QSize size(int(std::ceil(cell.width())) + 2 * pad, int(std::ceil(cell.height())) + 2 * pad);
  const QString key = QStringLiteral("%1x%2|%3").arg(cell.width(), 0, 'f', 2).arg(cell.height(), 0, 'f', 2).arg(k, 0, 'f', 3);
  auto it = shadows_.find(key);
  if (it == shadows_.end()) {
    if (shadows_.size() > 32) shadows_.clear();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter sp(&image);
    drawGridCellShadows(sp, QRectF(QPointF(pad, pad), cell.size()), k);
    // Ended before the image goes into the cache, since copying a QImage that is still being
    // painted on makes a deep copy.
    sp.end();
    it = shadows_.insert(key, image);
  }
  p.drawImage(cell.topLeft() - QPointF(pad, pad), *it);
}

void JigsawPreview::paintSlot(QPainter& p, const Scene& s, const Slot& slot) {
  const JigsawToolController& c = *c_;
  const QRectF& r = slot.rect;
  const bool hand = c.handsFreeMode;
  // SVG slots draw nothing here, and neither do PSD slots in hands-free mode, so the background
  // shows through.
  auto paintEmpty = [&] {
    if (s.kind == Kind::grid) {
      p.fillRect(r, QColor(0xF3, 0xF2, 0xF1));
      p.setPen(QPen(Qt::white, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
      drawAddGlyph(p, r, std::min(r.width(), r.height()) / 6, QColor(0, 0, 0, 77));
    } else if (s.kind == Kind::psd && !hand) {
      p.fillRect(r, QColor(0, 0, 0, 38));
      drawAddGlyph(p, r, std::min(r.width(), r.height()) / 4, previewAlpha(Qt::white, 0.6));
    } else if (s.kind == Kind::longImage) {
      p.fillRect(r, previewAlpha(QColor(0x32, 0x31, 0x30), 0.3));
    }
  };
  if (!slot.filled) {
    paintEmpty();
    return;
  }
  const bool psd = s.kind == Kind::psd;
  const QImage img = photoPicture(slot.photo, psd);
  if (img.isNull()) {
    if (psd) p.fillRect(r, previewAlpha(Qt::white, 0.08));
    else paintEmpty();
    return;
  }
  QPointF offset;
  // Stored offsets are limited again at each paint, because the slot may have become smaller since
  // the drag; the stored value is not changed. Strip photos stay centred.
  if (s.kind != Kind::longImage)
    offset = clampJigsawOffset(c.imageCellOffsets.value(slot.photo), jigsawMaxOffset(c.photoSizes.value(slot.photo), r.size()));
  const PhotoPlacement placed{coverScaled(img, r.size()), c.photoTransforms.value(slot.photo), offset};
  // Drawn before any clip is set, as the shadow falls outside the cell.
  if (slot.shadow > 0) paintCellShadow(p, r, slot.shadow);
  if (psd && !slot.maskPath.isEmpty()) {
    const QString key = QStringLiteral("mask|") + slot.maskPath;
    const QString maskPath = slot.maskPath;
    const QImage mask = pictures_->picture(key, JigsawPictureCache::boostedMask(maskPath));
    // Without its mask the photo would show as a full rectangle, so a pale fill stands in until
    // the mask is there.
    if (mask.isNull()) {
      p.fillRect(r, previewAlpha(Qt::white, 0.08));
      return;
    }
    // The layer and the clip below use this same bounded ratio, so their pixel grids agree. At 1.5
    // a slot of 120.5 × 80 needs a layer of 181 × 120.
    const double dpr = std::clamp(devicePixelRatioF(), 0.5, 16.0);
    QImage layer(std::max(1, int(std::ceil(r.width() * dpr))), std::max(1, int(std::ceil(r.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
      QPainter lp(&layer);
      lp.setRenderHint(QPainter::SmoothPixmapTransform);
      const QRectF local(QPointF(0, 0), r.size());
      drawPlacedPhoto(lp, local, r.size(), placed);
      // Keeps the photo only as far as the mask is opaque. This needs a layer of its own: on the
      // widget's painter it would also cut away the background already drawn.
      lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      lp.drawImage(local, mask);
    }
    p.save();
    p.setClipRect(psdSlotClipRect(r.size(), dpr).translated(r.topLeft()));
    p.drawImage(r.topLeft(), layer);
    p.restore();
    return;
  }
  // The save and restore keep this slot's clip from cutting the slots painted after it.
  p.save();
  if (s.kind == Kind::svg) p.setClipPath(slot.shape);
  else p.setClipRect(r);
  drawPlacedPhoto(p, r, r.size(), placed);
  p.restore();
}
}  // namespace zv::jigsaw
