/*
 * Paints a still picture over black with a chosen fit and alignment. The widget takes its fit,
 * alignment and first picture at construction, and setStill swaps the picture later and schedules
 * a repaint. paintEvent asks backgroundImageRect for the target rectangle at every paint, so no
 * geometry is stored and a resize needs no extra work.
 */
#include "page/component/promo/animated_background.h"

#include "page/component/promo/promo_video_carousel.h"
#include "page/component/progress/rive_init.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace zv {

QRectF backgroundImageRect(const QSizeF& imageSize, const QRectF& area, BackgroundFit fit, Qt::Alignment alignment) {
  if (imageSize.isEmpty() || area.isEmpty()) return {};
  const double sx = area.width() / imageSize.width();
  const double sy = area.height() / imageSize.height();
  QSizeF size = imageSize;
  switch (fit) {
    case BackgroundFit::fill:
      size = area.size();
      break;
    case BackgroundFit::contain:
      size = imageSize * std::min(sx, sy);
      break;
    case BackgroundFit::cover:
      size = imageSize * std::max(sx, sy);
      break;
    case BackgroundFit::fitWidth:
      size = imageSize * sx;
      break;
    case BackgroundFit::fitHeight:
      size = imageSize * sy;
      break;
    case BackgroundFit::none:
      break;
    case BackgroundFit::scaleDown:
      // The cap of 1 leaves a small image at its own size, while a larger one shrinks as with
      // contain.
      size = imageSize * std::min(1.0, std::min(sx, sy));
      break;
  }
  double x = area.left() + (area.width() - size.width()) / 2;
  double y = area.top() + (area.height() - size.height()) / 2;
  // Each flag replaces the centred value on its own axis only, so AlignRight alone still centres
  // vertically.
  if (alignment & Qt::AlignLeft) x = area.left();
  if (alignment & Qt::AlignRight) x = area.right() - size.width();
  if (alignment & Qt::AlignTop) y = area.top();
  if (alignment & Qt::AlignBottom) y = area.bottom() - size.height();
  return QRectF(QPointF(x, y), size);
}

AnimatedBackground::AnimatedBackground(BackgroundFit fit, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), fit_(fit), alignment_(alignment), still_(promoStillPicture()) {
  tryLoadAnimation();
}

void AnimatedBackground::setStill(const QImage& still) {
  still_ = still;
  update();
}

void AnimatedBackground::tryLoadAnimation() {
  if (!isRiveReady()) return;
  const QString file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/rivs/sith-de-mayo.riv"));
  // The runtime here draws only the program's own built-in animations; a
  // packed animation file cannot be played, so the still picture stays.
  const QString reason = QFileInfo::exists(file) ? QStringLiteral("不支持的矢量动画文件") : QStringLiteral("文件不存在");
  qDebug().noquote() << QStringLiteral("SithDeMayoRive load failed: ") + reason;
}

void AnimatedBackground::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black goes down first because contain can leave bars, and a null picture leaves the whole
  // widget to this fill.
  p.fillRect(rect(), Qt::black);
  if (still_.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipRect(rect());
  p.drawImage(backgroundImageRect(still_.size(), QRectF(rect()), fit_, alignment_), still_);
}

}  // namespace zv

#include "moc_animated_background.cpp"
