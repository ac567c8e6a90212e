#include "page/component/controls/fade_in_image_widget.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrent>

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

namespace {

QImage decodeFadeInImage(QImageReader& reader, const FadeInImageConfig& config) {
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if ((config.cacheWidth || config.cacheHeight) && full.isValid()) {
    QSize target = full;
    if (config.cacheWidth && config.cacheHeight) target = QSize(*config.cacheWidth, *config.cacheHeight);
    else if (config.cacheWidth) target = QSize(*config.cacheWidth, qMax(1, full.height() * *config.cacheWidth / full.width()));
    else target = QSize(qMax(1, full.width() * *config.cacheHeight / full.height()), *config.cacheHeight);
    reader.setScaledSize(target);
  }
  return reader.read();
}

}  // namespace

void FadeInImageWidget::load() {
  delete error_;
  error_ = nullptr;
  failed_ = false;
  image_ = QImage();
  opacity_ = 0;
  ++decodes_;
  const quint64 request = ++request_;
  if (config_.bytes) {
    QBuffer buffer;
    buffer.setData(*config_.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    showDecoded(decodeFadeInImage(reader, config_));
    return;
  }
  if (!config_.file) {
    qWarning("Either bytes or file must be provided");
    showDecoded(QImage());
    return;
  }
  // A photo file may be large: read and decoded on a worker, never on the
  // interface thread; a result for an older source is dropped.
  QtConcurrent::run([file = *config_.file, config = config_] {
    QImageReader reader(file);
    return decodeFadeInImage(reader, config);
  }).then(this, [this, request](const QImage& image) {
    if (request == request_) showDecoded(image);
  });
}

bool FadeInImageWidget::loading() const {
  return image_.isNull() && !failed_ && config_.file.has_value() && !config_.bytes.has_value();
}

void FadeInImageWidget::showDecoded(const QImage& image) {
  image_ = image;
  failed_ = image.isNull();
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
