// The preview's scene: where the canvas and every slot lie for the kind,
// and which slot a point falls in.
#include "page/tools/jigsaw/jigsaw_preview.h"

#include <QFileInfo>
#include <QTransform>

#include <algorithm>

#include "page/tools/jigsaw/jigsaw_picture_cache.h"

namespace zv::jigsaw {

// Lays out the preview from the controller's settings and the widget's size on each call and keeps
// no copy, so painting state, hit testing and the settled check can start from the same rules. The
// canvas rectangle is in widget coordinates, while slots are relative to the canvas's top left
// corner and already scaled. A scene can come back without slots when photos, sizes, a template or
// artwork are lacking, and its kind, message and waiting flag tell these cases apart.
// leftOutReason() decides which photos a long strip drops, and tellLeftOut() reports them.
JigsawPreview::Scene JigsawPreview::scene() const {
  Scene s;
  if (!c_) return s;
  const JigsawToolController& c = *c_;
  const double maxW = width(), maxH = height();
  // Must run before anything reads the scale or canvas. A manual scale is a percentage: at 50, a
  // 1200 wide jigsaw in an 800 wide widget takes 600 and starts at 400 - 300 = 100, plus the drag
  // offset.
  auto place = [&](double w, double h) {
    s.fullSize = {w, h};
    s.fit = jigsawFitScale(w, h, maxW, maxH);
    s.scale = c.needsAutoScale ? s.fit : c.scale / 100;
    s.canvas = QRectF(maxW / 2 - w * s.scale / 2 + c.dragOffset.x(), maxH / 2 - h * s.scale / 2 + c.dragOffset.y(),
                      w * s.scale, h * s.scale);
  };
  const int photoCount = int(c.photos.size());
  if (c.jigsawType == 1) {
    s.kind = Kind::longImage;
    if (c.photos.isEmpty()) return s;
    // A photo that cannot be read is left out, as the export leaves it out;
    // the others keep their own positions for selecting and swapping.
    QList<std::optional<PhotoSize>> sizes;
    QList<int> held;
    for (int i = 0; i < photoCount; ++i) {
      const auto size = c.photoSizes.value(i);
      // Tested before the size, because an unreadable photo has no size either and would otherwise
      // keep the strip waiting for good.
      if (leftOutReason(i)) continue;
      if (!size) {
        s.waiting = true;
        continue;
      }
      sizes << size;
      // Maps strip positions back to photo indexes: with photo 1 of 0, 1, 2 left out, held is {0,
      // 2} and the second strip item stands for photo 2.
      held << i;
    }
    if (s.waiting) return s;
    s.strip = longImageLayout(sizes, {}, c.longImageType == 1, c.longImageWidth, c.longImageHeight, c.borderWidth,
                              c.spacing);
    if (s.strip.empty()) return s;
    place(s.strip.width, s.strip.height);
    for (int k = 0; k < held.size(); ++k) {
      const QRectF item = s.strip.item(k);
      const QRectF r(item.topLeft() * s.scale, item.size() * s.scale);
      // The shadow grows with the drawn width: a blur of 20 on a 500 wide item gives 20 * 500 /
      // 100 * 0.05 = 5.
      s.places << Slot{held[k], r, {}, {}, true, c.shadowBlur > 0 ? c.shadowBlur * r.width() / 100 * 0.05 : 0};
    }
    return s;
  }
  const auto& t = c.selectedTemplate;
  const double w = c.jigsawWidth < 1 ? 1200 : c.jigsawWidth, h = c.jigsawHeight < 1 ? 1200 : c.jigsawHeight;
  if (c.jigsawType == 2 && (!t || t->grid())) {
    s.kind = Kind::grid;
    if (!t) {
      s.message = QStringLiteral("请选择模板");
      return s;
    }
    place(w, h);
    const GridLayout& layout = *t->grid();
    const GridGeometry g = gridGeometry(layout, s.canvas.size(), c.borderWidth, c.spacing);
    const double m = std::min(s.canvas.width(), s.canvas.height());
    // Based on the canvas's shorter side, so that cells of different sizes share one shadow.
    const double k = c.shadowBlur > 0 ? c.shadowBlur * m / 100 * 0.05 : 0;
    for (const GridCell& cell : layout.cells) {
      const QRectF r = g.cell(cell);
      // A cell left without area gets no slot, so a position in places can differ from the cell's
      // index.
      if (r.width() <= 0 || r.height() <= 0) continue;
      s.places << Slot{cell.index, r, {}, {}, cell.index < photoCount, k};
    }
  } else if (c.jigsawType == 2 && t->svg()) {
    // The template is not null here, since the branch above takes type 2 without one.
    s.kind = Kind::svg;
    if (const auto& error = c.svgLoadError ? c.svgLoadError : artworkError_) {
      s.message = QStringLiteral("SVG 模板加载失败：") + *error;
      s.retry = true;
      return s;
    }
    if (t->svg()->photoSlots.isEmpty()) {
      s.waiting = true;
      return s;
    }
    place(w, h);
    // Bounds and outline go through the same zoom, which lets slotAt() test the outline in canvas
    // coordinates.
    const QTransform zoom = QTransform::fromScale(s.scale, s.scale);
    for (int i = 0; i < t->svg()->photoSlots.size(); ++i) {
      const SvgPhotoSlot& slot = t->svg()->photoSlots[i];
      s.places << Slot{i, zoom.mapRect(slot.bounds), zoom.map(slot.path), {}, i < photoCount, 0};
    }
  } else if (c.jigsawType == 3) {
    s.kind = Kind::psd;
    if (!t || !t->psd()) return s;
    const PsdLayout& layout = *t->psd();
    place(layout.canvasWidth < 1 ? 1200 : layout.canvasWidth, layout.canvasHeight < 1 ? 1200 : layout.canvasHeight);
    for (int i = 0; i < layout.photoSlots.size(); ++i) {
      const PsdPhotoSlot& slot = layout.photoSlots[i];
      const QRectF r(slot.rect.topLeft() * s.scale, slot.rect.size() * s.scale);
      s.places << Slot{i, r, {}, slot.maskPath.value_or(QString()), i < photoCount, 0};
    }
  }
  return s;
}

// Empty means the photo is kept or the index is out of range. A photo whose size is known is still
// dropped once its preview decode has failed; the key must match the one settled() builds.
std::optional<QString> JigsawPreview::leftOutReason(int index) const {
  if (!c_ || index < 0 || index >= c_->photos.size()) return std::nullopt;
  const QString& path = c_->photos[index];
  if (!c_->photoSizes.value(index) && unreadable_.contains(path)) return QStringLiteral("无法读取图片尺寸");
  if (pictures_->failed(QStringLiteral("w%1|").arg(kJigsawPreviewDecodeWidth) + path))
    return QStringLiteral("图片已损坏或格式不受支持");
  return std::nullopt;
}

void JigsawPreview::tellLeftOut() {
  if (!c_ || c_->jigsawType != 1) return;
  QStringList named;
  c_->leftOutPhotos.clear();
  for (int i = 0; i < c_->photos.size(); ++i) {
    const QString& path = c_->photos[i];
    const std::optional<QString> reason = leftOutReason(i);
    // Recorded before the check on earlier reports, so leftOutPhotos holds all dropped photos
    // while each path is named to the user once.
    if (reason) c_->leftOutPhotos.insert(path);
    if (!reason || toldLeftOut_.contains(path)) continue;
    toldLeftOut_.insert(path);
    named << QStringLiteral("%1（%2）").arg(QFileInfo(path).fileName(), *reason);
  }
  if (!named.isEmpty() && services_.leftOut) services_.leftOut(named);
}

// Returns a position in s.places, not a photo index, or -1; where slots overlap, the first one
// wins.
int JigsawPreview::slotAt(const Scene& s, QPointF widgetPos) const {
  const QPointF p = widgetPos - s.canvas.topLeft();
  for (int i = 0; i < s.places.size(); ++i) {
    const Slot& slot = s.places[i];
    const QRectF& r = slot.rect;
    bool inside = false;
    // Grid cells include all four edges, so a point at x = 100 hits a cell spanning 0 to 100;
    // strip and PSD rectangles leave out their right and bottom edges.
    if (s.kind == Kind::grid) inside = r.left() <= p.x() && p.x() <= r.right() && r.top() <= p.y() && p.y() <= r.bottom();
    else if (s.kind == Kind::svg) inside = slot.shape.contains(p);
    else inside = r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
    if (inside) return i;
  }
  return -1;
}

std::optional<int> JigsawPreview::hoverTargetAt(QPointF widgetPos) const {
  const Scene s = scene();
  const int i = slotAt(s, widgetPos);
  if (i < 0) return std::nullopt;
  const Slot& slot = s.places[i];
  // Over an empty SVG or PSD slot the answer is -1, whereas an empty grid cell counts as no
  // target.
  if (s.kind == Kind::svg || s.kind == Kind::psd) return slot.filled ? slot.photo : -1;
  if (!slot.filled) return std::nullopt;
  return slot.photo;
}

bool JigsawPreview::settled() {
  const Scene s = scene();
  if (s.waiting || !reading_.isEmpty() || artworkLoading_) return false;
  // Asks for every picture the scene shows, as a paint would.
  auto ready = [this](const QString& key, const std::function<QImage()>& decode) {
    // A failed picture counts as ready, or one broken file would keep the preview unsettled.
    return !pictures_->picture(key, decode).isNull() || pictures_->failed(key);
  };
  bool all = true;
  for (const Slot& slot : s.places) {
    // Only a filled slot has a photo index that lies within the list.
    if (!slot.filled) continue;
    const bool psd = s.kind == Kind::psd;
    const QString& path = c_->photos[slot.photo];
    const int width = psd ? kJigsawPsdDecodeWidth : kJigsawPreviewDecodeWidth;
    // ready() stands left of && so that it runs even when all is already false; otherwise pictures
    // after the first pending one would not be requested.
    all = ready(QStringLiteral("w%1|").arg(width) + path, JigsawPictureCache::photoAtWidth(path, width)) && all;
    if (psd && !slot.maskPath.isEmpty())
      all = ready(QStringLiteral("mask|") + slot.maskPath, JigsawPictureCache::boostedMask(slot.maskPath)) && all;
  }
  if (s.kind == Kind::svg && !s.canvas.isEmpty()) {
    std::function<QImage()> draw;
    if (const auto key = artworkKey(s, &draw)) all = ready(*key, draw) && all;
  }
  if (s.kind == Kind::psd && c_->selectedTemplate && c_->selectedTemplate->psd()) {
    const QString preview = c_->selectedTemplate->psd()->previewPath;
    all = ready(QStringLiteral("whole|") + preview, JigsawPictureCache::wholeFile(preview)) && all;
  }
  return all && pictures_->idle();
}

}  // namespace zv::jigsaw
