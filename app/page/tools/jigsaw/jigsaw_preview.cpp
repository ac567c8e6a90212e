#include "page/tools/jigsaw/jigsaw_preview.h"

#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "iconfont/icon_font.h"
#include "page/tools/jigsaw/jigsaw_icons.h"
#include "page/tools/jigsaw/jigsaw_picture_cache.h"

namespace zv::jigsaw {

namespace {

const QColor kPreviewAccent(0x00, 0xE6, 0x4B);
const QColor kPreviewArea(0x18, 0x18, 0x1A);

QColor previewAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// The mask with its alpha raised by 8 %, so its soft edge closes fully.
QImage decodeBoostedMask(const QString& path) {
  QImageReader reader(path);
  QImage mask = reader.read().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < mask.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
    for (int x = 0; x < mask.width(); ++x)
      row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), std::min(255, int(std::lround(qAlpha(row[x]) * 1.08))));
  }
  return mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage renderSvgArtwork(const QString& text, QSize size) {
  if (size.isEmpty()) return {};
  QSvgRenderer renderer(text.toUtf8());
  if (!renderer.isValid()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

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
  p.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

QPushButton* previewActionButton(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFixedSize(30, 30);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: white; font-size: 16px; }"
                                  "QPushButton:hover { background: rgba(255,255,255,20); border-radius: 4px; }"));
  return b;
}

}  // namespace

JigsawPreview::JigsawPreview(JigsawToolController* controller, JigsawPictureCache* pictures,
                             JigsawPreviewServices services, QWidget* parent)
    : QWidget(parent), c_(controller), pictures_(pictures), services_(std::move(services)) {
  setObjectName(QStringLiteral("jigsawPreview"));
  setMouseTracking(true);
  setMinimumSize(200, 200);
  actions_ = new QWidget(this);
  actions_->setObjectName(QStringLiteral("jigsawPhotoActions"));
  actions_->setAttribute(Qt::WA_StyledBackground);
  actions_->setStyleSheet(QStringLiteral("#jigsawPhotoActions { background: #232326; border-radius: 4px; }"));
  auto* column = new QVBoxLayout(actions_);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(5);
  auto* flipH = previewActionButton(QStringLiteral("jigsawFlipHorizontal"), actions_);
  auto* flipV = previewActionButton(QStringLiteral("jigsawFlipVertical"), actions_);
  for (auto [button, icon] : {std::pair{flipH, IconNames::zuoyoufanzhuan_huaban_1},
                              std::pair{flipV, IconNames::chuizhifanzhuan_huaban_1}}) {
    auto* glyph = new IconFont(icon, QStringLiteral("#FFFFFF"), 18, button);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->move(6, 6);
  }
  auto* replace = previewActionButton(QStringLiteral("jigsawReplacePhoto"), actions_);
  replace->setIcon(jigsawIcon(JigsawGlyph::replace, Qt::white, 16));
  replace->setToolTip(QStringLiteral("替换"));
  auto* remove = previewActionButton(QStringLiteral("jigsawRemovePhoto"), actions_);
  remove->setIcon(jigsawIcon(JigsawGlyph::remove, Qt::white, 16));
  remove->setToolTip(QStringLiteral("删除"));
  for (QPushButton* b : {flipH, flipV, replace, remove}) column->addWidget(b);
  actions_->setFixedSize(40, 5 + 4 * 30 + 3 * 5 + 5);
  actions_->hide();
  connect(flipH, &QPushButton::clicked, this, [this] {
    if (c_) c_->flipPhotoHorizontal(c_->currentIndex);
  });
  connect(flipV, &QPushButton::clicked, this, [this] {
    if (c_) c_->flipPhotoVertical(c_->currentIndex);
  });
  connect(replace, &QPushButton::clicked, this, [this] {
    if (!c_) return;
    const int index = c_->currentIndex;
    pickInto([this, index](const QString& file) {
      if (c_) c_->replacePhoto(index, file);
    });
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (c_) c_->removePhoto(c_->currentIndex);
  });

  afterFrame_ = new QTimer(this);
  afterFrame_->setSingleShot(true);
  afterFrame_->setInterval(0);
  connect(afterFrame_, &QTimer::timeout, this, &JigsawPreview::afterFrame);
  spinner_ = new QTimer(this);
  spinner_->setInterval(60);
  connect(spinner_, &QTimer::timeout, this, [this] {
    spin_ = (spin_ + 30) % 360;
    update();
  });
  if (c_) connect(c_, &JigsawToolController::changed, this, &JigsawPreview::sync);
  connect(pictures_, &JigsawPictureCache::arrived, this, qOverload<>(&QWidget::update));
  sync();
}

JigsawPreview::Scene JigsawPreview::scene() const {
  Scene s;
  if (!c_) return s;
  const JigsawToolController& c = *c_;
  const double maxW = width(), maxH = height();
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
    QList<std::optional<PhotoSize>> sizes;
    QList<bool> bad;
    for (int i = 0; i < photoCount; ++i) {
      const auto size = c.photoSizes.value(i);
      sizes << size;
      bad << (!size && unreadable_.contains(c.photos[i]));
      if (!size && !bad.back()) s.waiting = true;
    }
    if (s.waiting) return s;
    s.strip = longImageLayout(sizes, bad, c.longImageType == 1, c.longImageWidth, c.longImageHeight, c.borderWidth,
                              c.spacing);
    if (s.strip.empty()) return s;
    place(s.strip.width, s.strip.height);
    for (int i = 0; i < photoCount; ++i) {
      const QRectF item = s.strip.item(i);
      const QRectF r(item.topLeft() * s.scale, item.size() * s.scale);
      const bool hole = s.strip.placeholder.value(i);
      s.places << Slot{i, r, {}, {}, !hole, hole, c.shadowBlur > 0 ? c.shadowBlur * r.width() / 100 * 0.05 : 0};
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
    const double k = c.shadowBlur > 0 ? c.shadowBlur * m / 100 * 0.05 : 0;
    for (const GridCell& cell : layout.cells) {
      const QRectF r = g.cell(cell);
      if (r.width() <= 0 || r.height() <= 0) continue;
      s.places << Slot{cell.index, r, {}, {}, cell.index < photoCount, false, k};
    }
  } else if (c.jigsawType == 2 && t->svg()) {
    s.kind = Kind::svg;
    if (t->svg()->photoSlots.isEmpty()) {
      s.waiting = true;
      return s;
    }
    place(w, h);
    const QTransform zoom = QTransform::fromScale(s.scale, s.scale);
    for (int i = 0; i < t->svg()->photoSlots.size(); ++i) {
      const SvgPhotoSlot& slot = t->svg()->photoSlots[i];
      s.places << Slot{i, zoom.mapRect(slot.bounds), zoom.map(slot.path), {}, i < photoCount, false, 0};
    }
  } else if (c.jigsawType == 3) {
    s.kind = Kind::psd;
    if (!t || !t->psd()) return s;
    const PsdLayout& layout = *t->psd();
    place(layout.canvasWidth < 1 ? 1200 : layout.canvasWidth, layout.canvasHeight < 1 ? 1200 : layout.canvasHeight);
    for (int i = 0; i < layout.photoSlots.size(); ++i) {
      const PsdPhotoSlot& slot = layout.photoSlots[i];
      const QRectF r(slot.rect.topLeft() * s.scale, slot.rect.size() * s.scale);
      s.places << Slot{i, r, {}, slot.maskPath.value_or(QString()), i < photoCount, false, 0};
    }
  }
  return s;
}

int JigsawPreview::slotAt(const Scene& s, QPointF widgetPos) const {
  const QPointF p = widgetPos - s.canvas.topLeft();
  for (int i = 0; i < s.places.size(); ++i) {
    const Slot& slot = s.places[i];
    const QRectF& r = slot.rect;
    bool inside = false;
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
  if (s.kind == Kind::svg || s.kind == Kind::psd) return slot.filled ? slot.photo : -1;
  if (!slot.filled) return std::nullopt;
  return slot.photo;
}

bool JigsawPreview::settled() const {
  const Scene s = scene();
  if (s.waiting || !pictures_->idle() || !reading_.isEmpty() || artworkLoading_) return false;
  return true;
}

QImage JigsawPreview::photoPicture(int index, bool psd) const {
  if (!c_ || index < 0 || index >= c_->photos.size()) return {};
  const QString& path = c_->photos[index];
  const int width = psd ? kJigsawPsdDecodeWidth : kJigsawPreviewDecodeWidth;
  return pictures_->picture(QStringLiteral("w%1|").arg(width) + path, JigsawPictureCache::photoAtWidth(path, width));
}

std::optional<QString> JigsawPreview::editedSvg() const {
  if (!c_ || !artworkText_) return std::nullopt;
  const auto& t = c_->selectedTemplate;
  if (!t || !t->svg()) return std::nullopt;
  QSet<QString> filled;
  const auto& places = t->svg()->photoSlots;
  for (int i = 0; i < places.size() && i < c_->photos.size(); ++i) filled << QStringLiteral("slot-%1").arg(places[i].index);
  QStringList ids(filled.begin(), filled.end());
  ids.sort();
  const QString key = t->id + QLatin1Char('|') + ids.join(QLatin1Char(',')) + QLatin1Char('|') +
                      QString::number(qHash(*artworkText_));
  if (key != editedKey_) {
    editedKey_ = key;
    edited_ = svgWithSlotPlaceholders(*artworkText_, filled);
  }
  return edited_ ? edited_ : artworkText_;
}

void JigsawPreview::sync() {
  if (!c_) return;
  readMissingSizes();
  const auto& t = c_->selectedTemplate;
  if (t && t->svg() && c_->jigsawType == 2) {
    if (t->id != artworkTemplateId_) {
      artworkTemplateId_ = t->id;
      artworkText_ = t->svg()->svgContent;
      artworkLoading_ = false;
      lastArtwork_ = {};
      if (!artworkText_ && services_.fetchSvg) {
        artworkLoading_ = true;
        const QString id = t->id;
        QPointer<JigsawPreview> self(this);
        services_.fetchSvg(t->svg()->svgUrl)
            .then(this,
                  [self, id](const QString& text) {
                    if (!self || self->artworkTemplateId_ != id) return;
                    if (!self->artworkText_) self->artworkText_ = text;
                    self->artworkLoading_ = false;
                    self->update();
                  })
            .onFailed(this, [self, id] {
              if (self && self->artworkTemplateId_ == id) self->artworkLoading_ = false;
              if (self) self->update();
            });
      }
    } else if (!artworkText_ && t->svg()->svgContent) {
      artworkText_ = t->svg()->svgContent;
      artworkLoading_ = false;
    }
  }
  const Scene s = scene();
  if (s.waiting) spinner_->start();
  else spinner_->stop();
  placeActions(s);
  setCursor(c_->handsFreeMode ? Qt::SizeAllCursor : Qt::ArrowCursor);
  afterFrame_->start();
  update();
}

void JigsawPreview::readMissingSizes() {
  if (!services_.readImageSize) return;
  for (int i = 0; i < c_->photos.size(); ++i) {
    const QString path = c_->photos[i];
    if (c_->photoSizes.value(i) || unreadable_.contains(path) || reading_.contains(path)) continue;
    reading_.insert(path);
    QPointer<JigsawPreview> self(this);
    QFuture<PhotoSize> f;
    try {
      f = services_.readImageSize(path);
    } catch (...) {
      reading_.remove(path);
      unreadable_.insert(path);
      continue;
    }
    f.then(this,
           [self, path](const PhotoSize& size) {
             if (!self) return;
             self->reading_.remove(path);
             JigsawToolController* c = self->c_;
             if (!c) return;
             if (size.width < 1 || size.height < 1) {
               self->unreadable_.insert(path);
             } else {
               for (int j = 0; j < c->photos.size(); ++j)
                 if (c->photos[j] == path && j < c->photoSizes.size() && !c->photoSizes[j]) c->photoSizes[j] = size;
             }
             c->notifyChanged();
           })
        .onFailed(this, [self, path] {
          if (!self) return;
          self->reading_.remove(path);
          self->unreadable_.insert(path);
          if (self->c_) self->c_->notifyChanged();
        });
  }
}

void JigsawPreview::afterFrame() {
  if (!c_ || !isVisible() || width() < 1 || height() < 1) return;
  JigsawToolController& c = *c_;
  const Scene s = scene();
  bool changed = false;
  if (s.kind == Kind::grid && c.selectedTemplate && (c.jigsawWidth < 1 || c.jigsawHeight < 1)) {
    c.jigsawWidth = c.jigsawHeight = 1200;
    changed = true;
  }
  if (s.kind == Kind::longImage && !s.strip.empty()) {
    const int w = int(s.strip.width), h = int(s.strip.height);
    if (c.jigsawWidth != w || c.jigsawHeight != h) {
      c.jigsawWidth = w;
      c.jigsawHeight = h;
      changed = true;
    }
    const int base = std::clamp(int(s.strip.base), 0, int(kLongImageMaxBase));
    if (c.jigsawType == 1 && c.longImageType == 1 && c.longImageWidth == 0 && base > 0) {
      c.longImageWidth = base;
      changed = true;
    } else if (c.jigsawType == 1 && c.longImageType == 2 && c.longImageHeight == 0 && base > 0) {
      c.longImageHeight = base;
      changed = true;
    }
  }
  if (changed) c.notifyChanged();
  if (c.needsAutoScale && !s.canvas.isEmpty()) c.applyAutoScale(s.fit * 100);
}

void JigsawPreview::placeActions(const Scene& s) {
  const JigsawToolController& c = *c_;
  const Slot* chosen = nullptr;
  if (!c.handsFreeMode && c.currentIndex >= 0 && c.currentIndex < c.photos.size())
    for (const Slot& slot : s.places)
      if (slot.photo == c.currentIndex) {
        chosen = &slot;
        break;
      }
  if (!chosen) {
    actions_->hide();
    return;
  }
  double left = s.canvas.left() + chosen->rect.right() + 10;
  if (s.kind == Kind::longImage && s.strip.vertical) left = s.canvas.right() + 10;
  actions_->move(int(std::round(left)), int(std::round(s.canvas.top() + chosen->rect.top())));
  actions_->show();
  actions_->raise();
}

void JigsawPreview::pickInto(std::function<void(const QString&)> use) {
  if (!services_.pickImage) return;
  const QString file = services_.pickImage(this);
  if (!file.isEmpty()) use(file);
}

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
    p.drawText(rect(), Qt::AlignCenter, s.message);
    return;
  }
  if (s.waiting) {
    p.setPen(QPen(kPreviewAccent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), -spin_ * 16, 270 * 16);
    return;
  }
  if (s.canvas.isEmpty()) return;
  p.fillRect(s.canvas, c.bgColor);
  p.save();
  p.translate(s.canvas.topLeft());
  if (s.kind == Kind::svg) paintArtwork(p, s);
  if (s.kind == Kind::psd) {
    const QString preview = c.selectedTemplate->psd()->previewPath;
    const QImage bg = pictures_->picture(QStringLiteral("whole|") + preview, JigsawPictureCache::wholeFile(preview));
    const QRectF area(QPointF(0, 0), s.canvas.size());
    if (!bg.isNull()) p.drawImage(area, bg);
    else if (pictures_->failed(QStringLiteral("whole|") + preview)) p.fillRect(area, previewAlpha(Qt::white, 0.1));
  }
  for (const Slot& slot : s.places) paintSlot(p, s, slot);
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

void JigsawPreview::paintArtwork(QPainter& p, const Scene& s) {
  const QRectF area(QPointF(0, 0), s.canvas.size());
  const auto text = editedSvg();
  if (!text) {
    if (artworkLoading_) p.fillRect(area, previewAlpha(Qt::white, 0.1));
    return;
  }
  const double dpr = devicePixelRatioF();
  const QSize px(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
  const QString key = QStringLiteral("svgart|%1|%2x%3").arg(qHash(*text)).arg(px.width()).arg(px.height());
  const QString copy = *text;
  QImage art = pictures_->picture(key, [copy, px] { return renderSvgArtwork(copy, px); });
  if (!art.isNull()) lastArtwork_ = art;
  if (!lastArtwork_.isNull()) p.drawImage(area, lastArtwork_);
}

// A decoded photo scaled once to the device pixels it covers a slot with, so
// that a repaint copies it instead of resampling it.
QImage JigsawPreview::coverScaled(const QImage& image, QSizeF slot) {
  if (image.isNull() || slot.isEmpty()) return image;
  const double dpr = devicePixelRatioF();
  const double k = std::max(slot.width() / image.width(), slot.height() / image.height()) * dpr;
  if (k >= 1) return image;
  const QSize target(std::max(1, int(std::ceil(image.width() * k))), std::max(1, int(std::ceil(image.height() * k))));
  const QString key = QStringLiteral("%1|%2x%3").arg(image.cacheKey()).arg(target.width()).arg(target.height());
  auto it = scaled_.find(key);
  if (it == scaled_.end()) {
    if (scaled_.size() > 48) scaled_.clear();
    it = scaled_.insert(key, image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return *it;
}

// The blurred shadows cost a pass over every pixel around the cell; cells of
// one size share one picture of them.
void JigsawPreview::paintCellShadow(QPainter& p, const QRectF& cell, double k) {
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
    sp.end();
    it = shadows_.insert(key, image);
  }
  p.drawImage(cell.topLeft() - QPointF(pad, pad), *it);
}

void JigsawPreview::paintSlot(QPainter& p, const Scene& s, const Slot& slot) {
  const JigsawToolController& c = *c_;
  const QRectF& r = slot.rect;
  const bool hand = c.handsFreeMode;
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
  if (s.kind != Kind::longImage)
    offset = clampJigsawOffset(c.imageCellOffsets.value(slot.photo), jigsawMaxOffset(c.photoSizes.value(slot.photo), r.size()));
  const PhotoPlacement placed{coverScaled(img, r.size()), c.photoTransforms.value(slot.photo), offset};
  if (slot.shadow > 0) paintCellShadow(p, r, slot.shadow);
  if (psd && !slot.maskPath.isEmpty()) {
    const QString key = QStringLiteral("mask|") + slot.maskPath;
    const QString maskPath = slot.maskPath;
    const QImage mask = pictures_->picture(key, [maskPath] { return decodeBoostedMask(maskPath); });
    if (mask.isNull()) {
      p.fillRect(r, previewAlpha(Qt::white, 0.08));
      return;
    }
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
      lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      lp.drawImage(local, mask);
    }
    p.save();
    p.setClipRect(psdSlotClipRect(r.size(), dpr).translated(r.topLeft()));
    p.drawImage(r.topLeft(), layer);
    p.restore();
    return;
  }
  p.save();
  if (s.kind == Kind::svg) p.setClipPath(slot.shape);
  else p.setClipRect(r);
  drawPlacedPhoto(p, r, r.size(), placed);
  p.restore();
}

void JigsawPreview::mousePressEvent(QMouseEvent* event) {
  if (!c_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressPos_ = lastPos_ = event->position();
  panning_ = false;
  pressSlot_ = -1;
  if (c_->handsFreeMode) {
    press_ = Press::canvas;
    return;
  }
  const Scene s = scene();
  const int i = slotAt(s, event->position());
  if (i < 0) {
    press_ = Press::none;
    return;
  }
  pressSlot_ = i;
  press_ = s.places[i].filled ? Press::slot : s.kind == Kind::longImage ? Press::none : Press::emptySlot;
}

void JigsawPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!c_) return;
  const QPointF pos = event->position();
  const QPointF delta = pos - lastPos_;
  lastPos_ = pos;
  if (!(event->buttons() & Qt::LeftButton)) {
    if (!c_->handsFreeMode) {
      const Scene s = scene();
      const int i = slotAt(s, pos);
      const bool clickable = i >= 0 && (s.places[i].filled || s.kind != Kind::longImage);
      setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return;
  }
  if (press_ == Press::canvas) {
    c_->updateDragOffset(delta);
    return;
  }
  if (press_ != Press::slot) return;
  const Scene s = scene();
  if (pressSlot_ < 0 || pressSlot_ >= s.places.size()) return;
  const Slot& slot = s.places[pressSlot_];
  if (!panning_) {
    if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    panning_ = true;
    c_->changeIndex(slot.photo);
    c_->updateDragMousePosition(event->globalPosition());
    if (s.kind == Kind::longImage) c_->startDragSwap(slot.photo);
    return;
  }
  c_->updateDragMousePosition(event->globalPosition());
  if (c_->dragSourceIndex) {
    c_->updateHoveredCellIndex(hoverTargetAt(pos));
    return;
  }
  const QPointF local = pos - s.canvas.topLeft();
  const QRectF& r = slot.rect;
  const bool inside = s.kind == Kind::svg ? slot.shape.contains(local)
                                          : r.left() <= local.x() && local.x() <= r.right() && r.top() <= local.y() &&
                                                local.y() <= r.bottom();
  if (!inside) {
    c_->startDragSwap(slot.photo);
    c_->updateHoveredCellIndex(hoverTargetAt(pos));
    return;
  }
  const int i = slot.photo;
  while (c_->imageCellOffsets.size() <= i) c_->imageCellOffsets.append(QPointF());
  const QPointF max = jigsawMaxOffset(c_->photoSizes.value(i), r.size());
  c_->imageCellOffsets[i] = clampJigsawOffset(c_->imageCellOffsets[i] + delta, max);
  c_->notifyChanged();
}

void JigsawPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (!c_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const Press press = press_;
  press_ = Press::none;
  const bool moved = panning_;
  panning_ = false;
  const Scene s = scene();
  if (press == Press::slot) {
    if (moved) c_->endDragSwap();
    else if (pressSlot_ >= 0 && pressSlot_ < s.places.size()) c_->changeIndex(s.places[pressSlot_].photo);
  } else if (press == Press::emptySlot && (event->position() - pressPos_).manhattanLength() < QApplication::startDragDistance()) {
    pickInto([this](const QString& file) {
      if (c_) c_->addPhoto(file);
    });
  } else if (press == Press::none && c_->currentIndex != -1) {
    c_->changeIndex(-1);
  }
  if (c_ && c_->dragSourceIndex) c_->endDragSwap();
}

void JigsawPreview::mouseDoubleClickEvent(QMouseEvent* event) {
  if (c_ && c_->handsFreeMode && event->button() == Qt::LeftButton) {
    c_->resetDragOffset();
    return;
  }
  mousePressEvent(event);
}

void JigsawPreview::wheelEvent(QWheelEvent* event) {
  if (!c_) return;
  double delta = -event->angleDelta().y();
  if (delta == 0) delta = -event->pixelDelta().y();
  const auto step = wheelZoomStep(c_->scale, delta);
  if (step) c_->changeScale(QString::number(*step) + QLatin1Char('%'));
  event->accept();
}

void JigsawPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!c_) return;
  placeActions(scene());
  afterFrame_->start();
}

}  // namespace zv::jigsaw

#include "moc_jigsaw_preview.cpp"
