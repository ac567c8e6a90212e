#include "page/component/controls/fade_in_image_widget.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace zv {

FadeInImageWidget::FadeInImageWidget(const FadeInImageConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
  setAttribute(Qt::WA_TranslucentBackground);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setDuration(200);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    update();
  });
  load();
}

bool FadeInImageWidget::needsProviderRebuild(const FadeInImageConfig& prev, const FadeInImageConfig& next) {
  if (prev.cacheWidth != next.cacheWidth || prev.cacheHeight != next.cacheHeight) return true;
  if (next.bytes) {
    // The same buffer object is the same image; content is not compared.
    return !prev.bytes || prev.bytes->constData() != next.bytes->constData();
  }
  if (next.file) return prev.file != next.file;
  return false;
}

void FadeInImageWidget::setConfig(const FadeInImageConfig& config) {
  const bool rebuild = needsProviderRebuild(config_, config);
  config_ = config;
  if (rebuild) load();
  else update();
}

void FadeInImageWidget::load() {
  delete error_;
  error_ = nullptr;
  failed_ = false;
  image_ = QImage();
  opacity_ = 0;
  ++decodes_;
  QBuffer buffer;
  QImageReader reader;
  if (config_.bytes) {
    buffer.setData(*config_.bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  } else if (config_.file) {
    reader.setFileName(*config_.file);
  } else {
    qWarning("Either bytes or file must be provided");
    failed_ = true;
  }
  if (!failed_) {
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if ((config_.cacheWidth || config_.cacheHeight) && full.isValid()) {
      QSize target = full;
      if (config_.cacheWidth && config_.cacheHeight) target = QSize(*config_.cacheWidth, *config_.cacheHeight);
      else if (config_.cacheWidth) target = QSize(*config_.cacheWidth, qMax(1, full.height() * *config_.cacheWidth / full.width()));
      else target = QSize(qMax(1, full.width() * *config_.cacheHeight / full.height()), *config_.cacheHeight);
      reader.setScaledSize(target);
    }
    image_ = reader.read();
    failed_ = image_.isNull();
  }
  if (failed_) {
    if (config_.errorBuilder) {
      error_ = config_.errorBuilder();
      error_->setParent(this);
      error_->setGeometry(rect());
      error_->show();
    }
    update();
    return;
  }
  fade_.start();
}

void FadeInImageWidget::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity_);
  const QSize shown = image_.size().scaled(size(), config_.fit);
  p.drawImage(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), image_);
}

}  // namespace zv

#include "moc_fade_in_image_widget.cpp"
