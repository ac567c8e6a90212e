#include "page/component/controls/fade_in_image_widget.h"
#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include "utils/application_pool.h"
#include "utils/photo_file_check.h"
#include "utils/worker_result_context.h"

#include <algorithm>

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

// Decodes run apart from the shared pool: Qt's own drawing splits large fills
// over that one and waits for them, so a queue of photo decodes there would
// hold up every paint.
QThreadPool* fadeInDecodePool() {
  static QThreadPool* pool = makeApplicationPool(std::max(2, QThread::idealThreadCount() / 2));
  return pool;
}

// The size to decode at: the one asked for, else the widget's own size in
// device pixels, never larger than the source.
QSize fadeInDecodeSize(const QSize& full, const FadeInImageConfig& config, const QSize& shownPixels) {
  if (!full.isValid()) return {};
  if (config.cacheWidth && config.cacheHeight) return QSize(*config.cacheWidth, *config.cacheHeight);
  if (config.cacheWidth) return QSize(*config.cacheWidth, qMax(1, full.height() * *config.cacheWidth / full.width()));
  if (config.cacheHeight) return QSize(qMax(1, full.width() * *config.cacheHeight / full.height()), *config.cacheHeight);
  if (shownPixels.isEmpty()) return {};
  const QSize fitted = full.scaled(shownPixels, config.fit);
  if (fitted.width() >= full.width() || fitted.height() >= full.height()) return {};
  return fitted.expandedTo(QSize(1, 1));
}

struct FadeInDecoded {
  QImage image;
  QString failure;
};

QImage decodeFadeInImage(QImageReader& reader, const FadeInImageConfig& config, const QSize& shownPixels) {
  reader.setAutoTransform(true);
  QSize full = reader.size();
  // Turned photos report their stored size; the decode size is for the shown one.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (turned) full.transpose();
  QSize target = fadeInDecodeSize(full, config, shownPixels);
  if (target.isValid()) {
    if (turned) target.transpose();
    reader.setScaledSize(target);
  }
  return readImage(reader);
}

}  // namespace

FadeInImageWidget::~FadeInImageWidget() { latest_->store(0); }

void FadeInImageWidget::load() {
  delete error_;
  error_ = nullptr;
  failed_ = false;
  failure_.clear();
  image_ = QImage();
  shown_ = QImage();
  opacity_ = 0;
  fade_.stop();
  ++decodes_;
  const quint64 request = ++request_;
  latest_->store(request);
  if (!config_.bytes && !config_.file) {
    qWarning("Either bytes or file must be provided");
    showDecoded(QImage(), {});
    return;
  }
  // A photo may be large: read and decoded on a worker, never on the
  // interface thread. A decode still queued when a newer source comes is
  // skipped; a result for an older source is dropped.
  const QSize shownPixels = testAttribute(Qt::WA_Resized) ? size() * devicePixelRatioF() : QSize();
  QtConcurrent::run(fadeInDecodePool(), [config = config_, shownPixels, request, latest = latest_] {
    if (latest->load() != request) return FadeInDecoded{};
    if (config.bytes) {
      QBuffer buffer;
      buffer.setData(*config.bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      return FadeInDecoded{decodeFadeInImage(reader, config, shownPixels), {}};
    }
    const QString& file = *config.file;
    if (config.refuseCutFile) {
      if (std::optional<QString> why = photoFileDamage(file)) return FadeInDecoded{{}, *why};
    }
    QImageReader reader(file);
    FadeInDecoded out{decodeFadeInImage(reader, config, shownPixels), {}};
    // Looked into only when it failed, off the common path.
    if (out.image.isNull()) out.failure = photoFileDamage(file).value_or(QStringLiteral("图片已损坏或格式不受支持"));
    return out;
  }).then(QtFuture::Launch::Sync, [guard = QPointer<FadeInImageWidget>(this), request](const FadeInDecoded& out) {
    // Always a later turn of the loop: a decode that ended before this was
    // attached would otherwise show from within the caller, even a constructor.
    QMetaObject::invokeMethod(
        workerResultContext(),
        [guard, request, out] {
          if (!guard) return;
          ++guard->settled_;
          if (request == guard->request_) guard->showDecoded(out.image, out.failure);
        },
        Qt::QueuedConnection);
  });
}

bool FadeInImageWidget::loading() const {
  return image_.isNull() && !failed_ && (config_.file.has_value() || config_.bytes.has_value());
}

void FadeInImageWidget::showDecoded(const QImage& image, const QString& failure) {
  image_ = image;
  shown_ = QImage();
  failed_ = image.isNull();
  failure_ = failed_ ? failure : QString();
  if (failed_) {
    if (config_.errorBuilder) {
      error_ = config_.errorBuilder(failure_);
      error_->setParent(this);
      error_->setGeometry(rect());
      error_->show();
    }
    update();
    return;
  }
  fade_.start();
}

// The stand-in of an unreadable picture covers the widget at every size:
// a grid cell that grows keeps its widget.
void FadeInImageWidget::resizeEvent(QResizeEvent*) {
  if (error_) error_->setGeometry(rect());
}

void FadeInImageWidget::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity_);
  const QSize shown = image_.size().scaled(size(), config_.fit);
  const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
  const QSize pixels = (QSizeF(shown) * devicePixelRatioF()).toSize();
  if (pixels.width() >= image_.width() || pixels.isEmpty()) {
    p.drawImage(target, image_);
    return;
  }
  if (shown_.size() != pixels) shown_ = image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  p.drawImage(target, shown_);
}

}  // namespace zv

#include "moc_fade_in_image_widget.cpp"
