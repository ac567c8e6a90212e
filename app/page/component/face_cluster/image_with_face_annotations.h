// A photo fitted (contain) into its display box, decoded on a worker at the
// box's pixel size (at most 1200 px wide) and faded in, with a rounded square around every detected face: the faces of the
// highlighted person (or, with none, the unassigned faces) in the accent
// colour, all others white.
#pragma once

#include "page/component/face_cluster/face_annotation_geometry.h"

#include <QFuture>

#include <QImage>
#include <QWidget>

namespace zv {

class CachedPhotoSlot;

// A face record (x, y, width, height, clusterId, confidence and the ten
// landmark coordinates) as the annotations see it.
template <typename Face>
FaceAnnotation faceAnnotationOf(const Face& f) {
  FaceAnnotation a;
  a.faceId = f.id;
  a.box = QRectF(f.x, f.y, f.width, f.height);
  a.clusterId = f.clusterId;
  a.confidence = f.confidence;
  a.landmarks = {f.leftEyeX, f.leftEyeY, f.rightEyeX, f.rightEyeY, f.noseX, f.noseY,
                 f.leftMouthX, f.leftMouthY, f.rightMouthX, f.rightMouthY};
  return a;
}

class ImageWithFaceAnnotationsWidget : public QWidget {
  Q_OBJECT
 public:
  // [fullSize] is the photo's stored pixel size (none when unknown: no boxes).
  ImageWithFaceAnnotationsWidget(const QString& path, std::optional<QSize> fullSize, QSizeF maxSize,
                                 QWidget* parent = nullptr);

  // Shows the faces [load] delivers; a failed load draws the photo without
  // boxes, and a load that ends after the widget is gone changes nothing.
  template <typename Face>
  void loadFaces(QFuture<QList<Face>> load) {
    startLoad(QFuture<QList<FaceAnnotation>>(load.then([](const QList<Face>& faces) {
      QList<FaceAnnotation> out;
      for (const Face& face : faces) out << faceAnnotationOf(face);
      return out;
    })));
  }
  bool loading() const { return loading_; }
  // The photo has been decoded, or its decode failed.
  bool photoReady() const;
  bool photoFailed() const;
  const QImage& photo() const;

  // The loaded faces; those without confidence or landmarks are not boxed.
  void setFaces(const QList<FaceAnnotation>& faces);
  void setHighlightedCluster(std::optional<qint64> clusterId);

  const QList<FaceAnnotation>& faces() const { return faces_; }
  QSize decodedSize() const { return decoded_size_; }
  // The boxes as drawn now, in widget coordinates.
  QList<FaceAnnotationBox> boxes() const;

  QSize sizeHint() const override;

 signals:
  // The photo has been decoded (or has failed to).
  void photoArrived();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void startLoad(QFuture<QList<FaceAnnotation>> load);

  CachedPhotoSlot* photo_;
  std::optional<QSize> full_size_;
  QSize decoded_size_;
  QSizeF max_size_;
  QList<FaceAnnotation> faces_;
  std::optional<qint64> highlighted_;
  bool loading_ = false;
};

}  // namespace zv
