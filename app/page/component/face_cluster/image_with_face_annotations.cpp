#include "page/component/face_cluster/image_with_face_annotations.h"

#include "page/component/controls/cached_photo_slot.h"
#include "service/photo_cache/photo_decode.h"
#include "utils/future_chain.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv {

ImageWithFaceAnnotationsWidget::ImageWithFaceAnnotationsWidget(const QString& path, std::optional<QSize> fullSize,
                                                               QSizeF maxSize, QWidget* parent)
    : QWidget(parent), photo_(new CachedPhotoSlot(this)), full_size_(fullSize), max_size_(maxSize) {
  decoded_size_ = annotationDecodedSize(full_size_);
  // Decoded for the pixels the box shows, never above the 1200 of the layout.
  const double ratio = std::max(1.0, devicePixelRatioF());
  const QSize box(std::min(kAnnotationDecodeWidth, int(std::ceil(maxSize.width() * ratio))),
                  int(std::ceil(maxSize.height() * ratio)));
  // The box follows the photo's own shape once it is known.
  connect(photo_, &CachedPhotoSlot::arrived, this, [this] {
    updateGeometry();
    emit photoArrived();
  });
  if (!path.isEmpty() && !box.isEmpty()) {
    photo_->setSource(QStringLiteral("fit|%1|%2x%3").arg(path).arg(box.width()).arg(box.height()),
                    [path, box] { return decodeUprightFor(path, box, Qt::KeepAspectRatio); });
  }
}

bool ImageWithFaceAnnotationsWidget::photoReady() const { return photo_->ready(); }
bool ImageWithFaceAnnotationsWidget::photoFailed() const { return photo_->failed(); }
const QImage& ImageWithFaceAnnotationsWidget::photo() const { return photo_->image(); }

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
  const QImage& photo = photo_->image();
  const QSizeF source = photo.isNull() ? QSizeF(decoded_size_) : QSizeF(photo.size());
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
  photo_->load();
  // Without its photo a face outline points at nothing: the tile's
  // placeholder stands alone.
  if (photo_->failed()) return;
  const QImage& photo = photo_->image();
  if (!photo.isNull()) {
    p.save();
    p.setOpacity(photo_->opacity());
    p.drawImage(containRect(QSizeF(photo.size()), QSizeF(size())), photo);
    p.restore();
  }
  for (const FaceAnnotationBox& box : boxes()) {
    p.setPen(QPen(box.accent ? QColor::fromRgba(kFaceAccentColour) : QColor(Qt::white), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.rect, 4, 4);
  }
}

}  // namespace zv

#include "moc_image_with_face_annotations.cpp"
