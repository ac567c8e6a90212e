#include "page/component/face_cluster/image_with_face_annotations.h"

#include "utils/future_chain.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace zv {

ImageWithFaceAnnotationsWidget::ImageWithFaceAnnotationsWidget(const QString& path, std::optional<QSize> fullSize,
                                                               QSizeF maxSize, QWidget* parent)
    : QWidget(parent), full_size_(fullSize), max_size_(maxSize) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize native = reader.size();
  if (native.width() > kAnnotationDecodeWidth) reader.setScaledSize(annotationDecodedSize(native));
  photo_ = reader.read();
  decoded_size_ = annotationDecodedSize(full_size_);
}

void ImageWithFaceAnnotationsWidget::startLoad(QFuture<QList<FaceAnnotation>> load) {
  loading_ = true;
  update();
  whenFinished(
      this, load,
      [this](const QList<FaceAnnotation>& faces) {
        loading_ = false;
        setFaces(faces);
      },
      [this](std::exception_ptr) {
        loading_ = false;
        setFaces({});
      });
}

void ImageWithFaceAnnotationsWidget::setFaces(const QList<FaceAnnotation>& faces) {
  faces_.clear();
  for (const FaceAnnotation& face : faces) {
    if (isDrawableFace(face)) faces_ << face;
  }
  update();
}

void ImageWithFaceAnnotationsWidget::setHighlightedCluster(std::optional<qint64> clusterId) {
  if (highlighted_ == clusterId) return;
  highlighted_ = clusterId;
  update();
}

QSize ImageWithFaceAnnotationsWidget::sizeHint() const {
  const QSizeF source = photo_.isNull() ? QSizeF(decoded_size_) : QSizeF(photo_.size());
  const QRectF fitted = containRect(source, max_size_);
  return fitted.isEmpty() ? max_size_.toSize() : fitted.size().toSize();
}

QList<FaceAnnotationBox> ImageWithFaceAnnotationsWidget::boxes() const {
  if (!full_size_ || decoded_size_.isEmpty()) return {};
  return layoutFaceAnnotations(faces_, QSizeF(*full_size_), QSizeF(decoded_size_), QSizeF(size()), highlighted_);
}

void ImageWithFaceAnnotationsWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!photo_.isNull()) p.drawImage(containRect(QSizeF(photo_.size()), QSizeF(size())), photo_);
  for (const FaceAnnotationBox& box : boxes()) {
    p.setPen(QPen(box.accent ? QColor::fromRgba(kFaceAccentColour) : QColor(Qt::white), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.rect, 4, 4);
  }
}

}  // namespace zv

#include "moc_image_with_face_annotations.cpp"
