/*
 * Paints a text or image watermark over a photo rectangle, either as one unit on a grid place or
 * as a tiled pattern. paint() runs on the widget's paint path and never waits: it draws what is
 * there, and a missing unit image or tiled bitmap is requested in the background, whose arrival
 * updates the target widget so that paint() runs again. Tiled bitmaps live in one pattern object
 * per rounded box size, and a generation counter in each discards results overtaken by a change.
 * setInputs decides whether these patterns are dropped or just redrawn after a delay.
 */
#include "page/pick_photo/watermark/pp_watermark_layer.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <QtConcurrent>

#include <cmath>

#include "constants/theme.h"
#include "service/photo_cache/decoded_photo_cache.h"
#include "utils/pp_watermark_raster.h"

namespace zv {

namespace {

constexpr int kPpRasterDebounceMs = 100;
constexpr int kPpMaxPatterns = 48;

quint64 ppPatternKey(const QSizeF& size) {
  return (quint64(qRound(size.width())) << 32) | quint64(quint32(qRound(size.height())));
}

// The alpha sits in the top byte: 0x80FF0000 gives red 255 with alpha 128.
QColor ppArgb(qint64 argb) {
  const quint32 v = quint32(argb);
  return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
}

}  // namespace

void ppEvictFileImageCache(const QString& path) { DecodedPhotoCache::instance().removeFileImages(path); }

// One box size's bitmap of the tiled pattern.
class PpTiledWatermarkPattern : public QObject {
 public:
  explicit PpTiledWatermarkPattern(PpWatermarkLayer* layer) : QObject(layer), layer_(layer) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(kPpRasterDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] {
      // With the old size still noted, request() would take the bitmap as current and return
      // without a new pass.
      snapshot_size_.reset();  // the snapshot itself stays until the new one
      request(box_);
    });
  }

  const QImage& snapshot() const { return snapshot_; }
  // A pass that could not start, for a blank text or an image not yet loaded, leaves no size
  // behind, so such a pattern counts as unsettled.
  bool settled() const { return !busy_ && !debounce_.isActive() && snapshot_size_.has_value(); }

  // Raising the generation makes a running pass stale at once, and restarting the timer merges a
  // burst of changes into one request.
  void schedule() {
    ++generation_;
    debounce_.start();
  }

  void request(const QSizeF& box) {
    // The box is noted before the early returns, so that the timer later uses the latest size
    // asked for.
    box_ = box;
    if (busy_ || debounce_.isActive()) return;
    if (snapshot_size_ && ppSameLayoutSize(*snapshot_size_, box)) return;
    rasterize(box);
  }

 private:
  // This part runs on the caller's thread and copies all it needs into the closure; the worker
  // must not read the layer or its config, which may change meanwhile.
  void rasterize(const QSizeF& box) {
    const PpWatermarkVisualConfig& c = *layer_->config_;
    const PpWatermarkLook look = layer_->look_;
    const double dpr = layer_->target_ ? layer_->target_->devicePixelRatioF() : 1.0;
    std::function<QImage()> pass;
    if (c.type == 1) {
      const QImage* image = layer_->unitImage();
      // Returning before busy_ is set leaves the pattern free to try again at the repaint that
      // follows the image's arrival.
      if (!image || image->isNull()) return;
      PpTiledImageSpec spec{*image, look.tiledUnitSize, look.tileSpacing, look.tileRowFactor, look.rotation};
      pass = [box, dpr, spec] { return ppRasterizeTiledImage(box, dpr, spec); };
    } else {
      const QString text = c.text.value_or(QString()).trimmed();
      if (text.isEmpty()) return;
      PpTiledTextSpec spec{text,      theme::font(look.fontSize, 600), ppArgb(c.textColor), look.textShadow,
                           look.tiledUnitSize * 0.52, look.tileSpacing, look.tileRowFactor, look.rotation};
      pass = [box, dpr, spec] { return ppRasterizeTiledText(box, dpr, spec); };
    }
    busy_ = true;
    const int wanted = ++generation_;
    // patternFor() and setInputs() may delete this pattern while the worker still runs.
    QPointer<PpTiledWatermarkPattern> self(this);
    QtConcurrent::run(pass).then(this, [self, wanted, box](const QImage& image) {
      if (!self) return;
      // This comes before the generation check, as a dropped result would otherwise leave the
      // pattern busy and block all later requests.
      self->busy_ = false;
      if (wanted != self->generation_) return;  // overtaken by a change
      self->snapshot_ = image;
      self->snapshot_size_ = box;
      ++self->layer_->raster_passes_;
      if (self->layer_->target_) self->layer_->target_->update();
    });
  }

  PpWatermarkLayer* layer_;
  QImage snapshot_;
  std::optional<QSizeF> snapshot_size_;
  QSizeF box_;
  int generation_ = 0;
  bool busy_ = false;
  QTimer debounce_;
};

PpWatermarkLayer::PpWatermarkLayer(QWidget* repaintTarget) : QObject(repaintTarget), target_(repaintTarget) {}

PpWatermarkLayer::~PpWatermarkLayer() = default;

void PpWatermarkLayer::setInputs(std::optional<PpWatermarkVisualConfig> config, const QString& imageDir,
                                 int imageEpoch, PpWatermarkLook look) {
  if (config == config_ && imageDir == image_dir_ && imageEpoch == image_epoch_ && look == look_) return;
  // A higher epoch counts as a new image even when the file name is the same. A config that
  // appears or goes away does too.
  const bool newImage = imageDir != image_dir_ || imageEpoch != image_epoch_ || !config_ || !config ||
                        config->imageFile != config_->imageFile;
  config_ = std::move(config);
  image_dir_ = imageDir;
  image_epoch_ = imageEpoch;
  look_ = look;
  if (newImage) {
    unit_image_ = {};
    unit_image_key_.clear();
    unit_image_asked_ = false;
    // A fresh token lets go of the one handed to earlier loads, so this layer no longer holds it.
    interest_ = std::make_shared<int>(0);
    qDeleteAll(patterns_);
    patterns_.clear();
  } else {
    // The patterns keep their old bitmaps here, so a change of text or colour shows the former
    // look until the new pass is done rather than a gap.
    for (PpTiledWatermarkPattern* p : std::as_const(patterns_)) p->schedule();
  }
  if (target_) target_->update();
}

bool PpWatermarkLayer::drawsNothing() const {
  if (!config_ || config_->enabled == 0) return true;
  if (std::clamp(config_->opacity, 0, 100) == 0) return true;
  if (config_->type == 1) return imagePath().isEmpty();
  return config_->text.value_or(QString()).trimmed().isEmpty();
}

QString PpWatermarkLayer::imagePath() const {
  if (!config_ || !config_->imageFile || config_->imageFile->isEmpty() || image_dir_.isEmpty()) return {};
  const QString path = QDir(image_dir_).filePath(*config_->imageFile);
  return QFileInfo::exists(path) ? path : QString();
}

// Looks in the member, then in the shared cache, and then starts a load. Null means there is no
// file or the picture is still on its way; the pointer refers to a member that setInputs() clears,
// so callers use it at once and do not keep it.
const QImage* PpWatermarkLayer::unitImage() {
  const QString path = imagePath();
  if (path.isEmpty()) return nullptr;
  // The epoch in the key keeps a replaced file from being served from the entry of its former
  // content.
  const QString key = path + QStringLiteral("#wm") + QString::number(image_epoch_);
  if (key == unit_image_key_) return &unit_image_;
  if (std::optional<QImage> cached = DecodedPhotoCache::instance().find(key)) {
    unit_image_ = *cached;
    unit_image_key_ = key;
    return &unit_image_;
  }
  // Painting can come here many times before the picture arrives; the flag keeps that to one load
  // for each set image.
  if (!unit_image_asked_) {
    unit_image_asked_ = true;
    QPointer<PpWatermarkLayer> self(this);
    DecodedPhotoCache::instance()
        .load(key, [path] { return QImageReader(path).read(); }, interest_)
        .then(this, [self, key](const QImage& image) {
          if (!self) return;
          self->unit_image_ = image;
          self->unit_image_key_ = key;
          if (self->target_) self->target_->update();
        });
  }
  return nullptr;
}

PpTiledWatermarkPattern* PpWatermarkLayer::patternFor(const QSizeF& size) {
  const quint64 key = ppPatternKey(size);
  if (PpTiledWatermarkPattern* p = patterns_.value(key)) return p;
  // At 48 sizes all patterns go at once, which bounds the memory held while a box is being
  // resized. Sizes still in use are made again at their next paint and have no bitmap until then.
  if (patterns_.size() >= kPpMaxPatterns) {
    qDeleteAll(patterns_);
    patterns_.clear();
  }
  auto* p = new PpTiledWatermarkPattern(this);
  patterns_.insert(key, p);
  return p;
}

bool PpWatermarkLayer::settled() const {
  for (PpTiledWatermarkPattern* p : patterns_) {
    if (!p->settled()) return false;
  }
  return true;
}

QImage PpWatermarkLayer::snapshotFor(const QSizeF& size) const {
  PpTiledWatermarkPattern* p = patterns_.value(ppPatternKey(size));
  return p ? p->snapshot() : QImage();
}

void PpWatermarkLayer::paint(QPainter& painter, const QRectF& box) {
  if (box.width() <= 0 || box.height() <= 0 || drawsNothing()) return;
  const PpWatermarkVisualConfig& c = *config_;
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  // The config's percentage multiplies the painter's own opacity: 0.5 with a setting of 40 draws
  // at 0.2.
  painter.setOpacity(painter.opacity() * std::clamp(c.opacity, 0, 100) / 100.0);
  if (c.layout == 1) {
    PpTiledWatermarkPattern* pattern = patternFor(box.size());
    // This at most starts a pass, so the snapshot read next may be null or made for the former
    // look.
    pattern->request(box.size());
    const QImage& snapshot = pattern->snapshot();
    if (!snapshot.isNull()) {
      // A pattern made for this cell's device size is copied as it is:
      // resampling a dozen cells on every paint is what costs the turn.
      const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
      const QSizeF device = box.size() * dpr;
      // A 400 by 300 box at a pixel ratio of 2 takes this path for a bitmap within one pixel of
      // 800 by 600. A scaled or rotated painter needs resampling and takes the other one.
      if (painter.transform().type() <= QTransform::TxTranslate && std::abs(snapshot.width() - device.width()) <= 1 &&
          std::abs(snapshot.height() - device.height()) <= 1) {
        // The ratio is set on a copy, so the stored snapshot stays unchanged.
        QImage unscaled = snapshot;
        unscaled.setDevicePixelRatio(dpr);
        painter.drawImage(box.topLeft(), unscaled);
      } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(box, snapshot);
      }
    }
    painter.restore();
    return;
  }
  const QRectF inner = box.adjusted(look_.unitInset, look_.unitInset, -look_.unitInset, -look_.unitInset);
  const QPoint align = ppWatermarkGridAlignment(c.gridIndex);
  // Alignments of -1, 0 and 1 become 0, a half and all of the free space: a 56 px unit in an inner
  // width of 384 starts 0, 164 or 328 px from the left.
  auto place = [&](const QSizeF& unit) {
    const double x = inner.left() + (inner.width() - unit.width()) * (align.x() + 1) / 2.0;
    const double y = inner.top() + (inner.height() - unit.height()) * (align.y() + 1) / 2.0;
    return QRectF(QPointF(x, y), unit);
  };
  // The rotation is in radians, while QPainter takes degrees. Moving to the centre and back turns
  // the unit in its place, and the restore() at the end undoes it.
  auto turn = [&](const QRectF& r) {
    if (look_.rotation == 0) return;
    painter.translate(r.center());
    painter.rotate(look_.rotation * 180.0 / M_PI);
    painter.translate(-r.center());
  };
  if (c.type == 1) {
    const QImage* image = unitImage();
    if (image && !image->isNull()) {
      // The longer side becomes gridUnitSize: with 56, a 200 by 100 image is drawn 56 by 28.
      const QSizeF fitted = QSizeF(image->size()).scaled(look_.gridUnitSize, look_.gridUnitSize, Qt::KeepAspectRatio);
      const QRectF r = place(fitted);
      turn(r);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(r, *image);
    }
  } else {
    const QString text = c.text.value_or(QString()).trimmed();
    const QFont font = theme::font(look_.fontSize, 600);
    const QFontMetricsF fm(font);
    const QRectF r = place(QSizeF(fm.horizontalAdvance(text) + 2, fm.height()));
    turn(r);
    painter.setFont(font);
    if (look_.textShadow) {
      painter.setPen(QColor(0, 0, 0, 60));
      // Four faint copies, one unit off to each side, go down before the text so that it lies on
      // top of its outline.
      for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
        painter.drawText(r.translated(d), Qt::AlignCenter, text);
      }
    }
    painter.setPen(ppArgb(c.textColor));
    painter.drawText(r, Qt::AlignCenter, text);
  }
  painter.restore();
}

}  // namespace zv

#include "moc_pp_watermark_layer.cpp"
