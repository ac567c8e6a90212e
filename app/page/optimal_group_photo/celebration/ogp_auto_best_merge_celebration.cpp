#include "page/optimal_group_photo/celebration/ogp_auto_best_merge_celebration.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>
#include <numbers>

#include "constants/theme.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/optimal_group_photo/celebration/ogp_merge_celebration_geometry.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/photo_cache/photo_decode.h"

namespace zv::ogp {

namespace {

constexpr int kCelebrationMs = 3000;
constexpr int kCelebrationMeasureTries = 8;
constexpr int kCelebrationFrameMs = 16;
constexpr int kCelebrationThumbDecode = 256;
constexpr int kCelebrationMergedDecode = 1600;

}  // namespace

OgpAutoBestMergeCelebration::OgpAutoBestMergeCelebration(OgpMergeCelebrationInputs inputs)
    : QWidget(inputs.root.data()), in_(std::move(inputs)), merged_(new CachedPhotoSlot(this)) {
  setObjectName(QStringLiteral("ogpMergeCelebration"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  if (in_.root) {
    setGeometry(in_.root->rect());
    in_.root->installEventFilter(this);
  }
  for (const QString& path : in_.thumbnailPaths) {
    auto* slot = new CachedPhotoSlot(this);
    slot->request(QStringLiteral("ogpcelebrate|%1|%2").arg(path).arg(kCelebrationThumbDecode), [path] {
      return decodeUprightFor(path, QSize(kCelebrationThumbDecode, kCelebrationThumbDecode),
                              Qt::KeepAspectRatioByExpanding);
    });
    thumbs_ << slot;
  }
  // A base without a fused preview decodes to nothing: that layer is left out.
  const QString mergedPath = ogpFusedPreviewPath(in_.projectFolder, in_.baseImageId);
  merged_->request(QStringLiteral("ogpcelebratemerged|%1|%2").arg(mergedPath).arg(kCelebrationMergedDecode),
                   [mergedPath] {
                     return decodeUprightFor(mergedPath, QSize(kCelebrationMergedDecode, kCelebrationMergedDecode),
                                             Qt::KeepAspectRatio);
                   });
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kCelebrationMs);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    t_ = v.toDouble();
    update();
  });
  connect(&animation_, &QVariantAnimation::finished, this, &OgpAutoBestMergeCelebration::finish);
  raise();
  show();
  // Measured after the first frame; a hidden root never paints, so the
  // first try is also queued.
  QPointer<OgpAutoBestMergeCelebration> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && !self->first_frame_) {
      self->first_frame_ = true;
      self->measure(0);
    }
  });
}

bool OgpAutoBestMergeCelebration::eventFilter(QObject* watched, QEvent* event) {
  if (watched == in_.root && event->type() == QEvent::Resize) setGeometry(in_.root->rect());
  return QWidget::eventFilter(watched, event);
}

bool OgpAutoBestMergeCelebration::picturesReady() const {
  for (const CachedPhotoSlot* slot : thumbs_)
    if (!slot->ready()) return false;
  return merged_->ready();
}

void OgpAutoBestMergeCelebration::setTimeForTesting(double t) {
  frozen_ = true;
  animation_.stop();
  t_ = t;
  update();
}

std::optional<QRectF> OgpAutoBestMergeCelebration::rectInRoot(QWidget* widget) const {
  if (!widget || !in_.root || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) return std::nullopt;
  // A tile scrolled out of the strip is not on show.
  if (widget->visibleRegion().isEmpty()) return std::nullopt;
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0)) - in_.root->mapToGlobal(QPoint(0, 0));
  return QRectF(origin, widget->size());
}

void OgpAutoBestMergeCelebration::measure(int attempt) {
  if (finished_) return;
  attempts_ = attempt + 1;
  const auto retry = [this, attempt] {
    if (attempt >= kCelebrationMeasureTries) {
      finish();
      return;
    }
    QPointer<OgpAutoBestMergeCelebration> self(this);
    QTimer::singleShot(kCelebrationFrameMs, this, [self, attempt] {
      if (self) self->measure(attempt + 1);
    });
  };
  const std::optional<QRectF> pane = rectInRoot(in_.preview);
  if (!in_.root || !in_.root->isVisible() || !pane) {
    retry();
    return;
  }
  QList<QRectF> rects;
  bool any = false;
  for (int i = 0; i < in_.thumbnailPaths.size(); ++i) {
    const std::optional<QRectF> r = i < in_.thumbnails.size() ? rectInRoot(in_.thumbnails[i]) : std::nullopt;
    rects << r.value_or(QRectF());
    any = any || r.has_value();
  }
  if (!any) {
    retry();
    return;
  }
  photo_area_ = ogpCelebrationPhotoArea(*pane);
  thumb_rects_ = rects;
  update();
  if (!std::exchange(measured_notified_, true) && in_.onMeasured) in_.onMeasured();
  QPointer<OgpAutoBestMergeCelebration> self(this);
  QTimer::singleShot(kCelebrationFrameMs, this, [self] {
    if (self && !self->finished_ && !self->frozen_) self->animation_.start();
  });
}

void OgpAutoBestMergeCelebration::finish() {
  if (std::exchange(finished_, true)) return;
  animation_.stop();
  if (in_.onFinished) in_.onFinished();
}

void OgpAutoBestMergeCelebration::paintImageRounded(QPainter& p, const QImage& image, const QRectF& box, double radius,
                                                    bool cover) const {
  QRectF target = box;
  if (!cover) {
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    target = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  }
  QPainterPath clip;
  clip.addRoundedRect(target, radius, radius);
  p.save();
  p.setClipPath(clip, Qt::IntersectClip);
  if (cover) {
    paintImageCovered(p, image, target);
  } else {
    p.drawImage(target, image);
  }
  p.restore();
}

void OgpAutoBestMergeCelebration::paintEvent(QPaintEvent*) {
  if (!photo_area_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double t = t_;
  const QRectF area = *photo_area_;
  const QRectF slot = ogpCelebrationLandingSlot(area);
  p.fillRect(rect(), theme::black(ogpCelebrationBackdropOpacity(t)));

  const auto thumb = [this](int i) -> const QImage* {
    const CachedPhotoSlot* s = thumbs_.value(i);
    return s && s->ready() && !s->image().isNull() ? &s->image() : nullptr;
  };
  // Flying copies.
  for (int i = 0; i < thumb_rects_.size(); ++i) {
    const std::optional<OgpFlyingCopy> copy = ogpCelebrationFlyingCopy(i, thumb_rects_[i], slot, t);
    const QImage* image = thumb(i);
    if (!copy || !image) continue;
    const double e = ogpEaseInOutCubic(std::clamp((t - 0.02 - 0.022 * i) / 0.28, 0.0, 1.0));
    p.save();
    p.translate(copy->centre);
    p.rotate(copy->rotation * 180 / std::numbers::pi);
    p.scale(copy->scaleX, copy->scaleY);
    const QRectF box(QPointF(-copy->size.width() / 2, -copy->size.height() / 2), copy->size);
    p.setOpacity(copy->opacity);
    if (e > 0) {
      // A soft shadow below the copy.
      p.setPen(Qt::NoPen);
      p.setBrush(theme::black(0.28 * e * 0.5));
      p.drawRoundedRect(box.translated(0, 4 * e).adjusted(-3 * e, -3 * e, 3 * e, 3 * e), 6 + 3 * e, 6 + 3 * e);
    }
    paintImageRounded(p, *image, box, 6, true);
    p.restore();
  }
  // The whirl.
  const double g = ogpCelebrationClusterOpacity(t);
  if (g > 0) {
    const double f = ogpEaseInOutCubic(ogpCelebrationFusionT(t));
    p.save();
    p.setOpacity(g);
    if (f > 0.42) {
      const double d = 2.4 * slot.width();
      QRadialGradient glow(area.center(), d / 2);
      glow.setColorAt(0, theme::white(0.5 * f));
      glow.setColorAt(1, theme::white(0));
      p.setOpacity(g * std::clamp((f - 0.42) / 0.58, 0.0, 1.0));
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(area.center(), d / 2, d / 2);
      p.setOpacity(g);
    }
    for (int i = 0; i < thumb_rects_.size(); ++i) {
      const QImage* image = thumb(i);
      if (thumb_rects_[i].isEmpty() || !image) continue;
      const OgpClusterTile tile = ogpCelebrationClusterTile(i, int(thumb_rects_.size()), area, slot, t);
      p.save();
      p.translate(tile.centre);
      p.rotate(tile.rotation * 180 / std::numbers::pi);
      const QRectF box(-tile.side / 2, -tile.side / 2, tile.side, tile.side);
      p.setPen(QPen(theme::withOpacity(theme::kAccentGreen, 0.38 * f), 2 + 6 * f));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 6, 6);
      paintImageRounded(p, *image, box, 6, true);
      p.restore();
    }
    p.restore();
  }
  // The flash.
  const double k = ogpCelebrationFlashStrength(t);
  if (k > 0) {
    const double side = 0.5 * area.width();
    QRadialGradient flash(area.center(), side / 2);
    flash.setColorAt(0, theme::withOpacity(theme::kAccentGreen, 0.32 * k));
    flash.setColorAt(1, theme::withOpacity(theme::kAccentGreen, 0));
    p.save();
    p.setOpacity(0.26 * k);
    p.fillRect(QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), flash);
    p.restore();
  }
  // The merged result.
  const std::optional<QRectF> mergedBox = ogpCelebrationMergedRect(area, t);
  if (mergedBox && merged_->ready() && !merged_->image().isNull()) {
    const double m = ogpEaseOutCubic(ogpCelebrationFillT(t));
    p.save();
    p.setOpacity(ogpCelebrationMergedOpacity(t));
    paintImageRounded(p, merged_->image(), *mergedBox, 10 + (6 - 10) * m, false);
    p.restore();
  }
  // The caption.
  const double caption = ogpCelebrationCaptionOpacity(t);
  if (caption > 0) {
    p.setOpacity(caption);
    p.setPen(theme::white(0.5));
    p.setFont(theme::font(12, 500));
    // Below the preview's tool bar, whose file name sits at the overlay's top.
    p.drawText(QRectF(area.left(), area.top() + 18, area.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("正在融合最佳合照…"));
  }
}

}  // namespace zv::ogp

#include "moc_ogp_auto_best_merge_celebration.cpp"
