/*
 * Maps face boxes from photo pixels to display coordinates in two steps, photo to decoded image
 * and decoded image to its centred place on the canvas. layoutFaceAnnotations does this with
 * faceSquare and containRect; it lays out each face it is given, so filtering with isDrawableFace
 * is left to the caller.
 */
#include "page/component/face_cluster/face_annotation_geometry.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
constexpr double kMargin = 15;
}

bool isDrawableFace(const FaceAnnotation& face) {
  return face.confidence.has_value() ||
         std::any_of(face.landmarks.begin(), face.landmarks.end(), [](const auto& v) { return v.has_value(); });
}

QSize annotationDecodedSize(std::optional<QSize> full, int decodeWidth) {
  if (!full || full->width() <= 0 || full->height() <= 0) return {0, 0};
  if (full->width() <= decodeWidth) return *full;
  return {decodeWidth, int(std::lround(double(full->height()) * decodeWidth / full->width()))};
}

QRectF containRect(QSizeF source, QSizeF canvas) {
  if (source.width() <= 0 || source.height() <= 0 || canvas.width() <= 0 || canvas.height() <= 0) return {};
  // A 1200 x 800 source in a 600 x 600 canvas becomes 600 x 400, placed at (0, 100).
  const QSizeF dest = source.scaled(canvas, Qt::KeepAspectRatio);
  return {(canvas.width() - dest.width()) / 2, (canvas.height() - dest.height()) / 2, dest.width(), dest.height()};
}

QRectF faceSquare(const QRectF& box) {
  const double w = box.width() + 2 * kMargin;
  const double h = box.height() + 2 * kMargin;
  const double side = std::max(w, h);
  // Not clamped to the photo, so x or y can be negative. A 50 x 80 box at (100, 100) grows to 80 x
  // 110 and becomes a square of 110 at (70, 85).
  return {box.x() - kMargin + w / 2 - side / 2, box.y() - kMargin + h / 2 - side / 2, side, side};
}

QList<FaceAnnotationBox> layoutFaceAnnotations(const QList<FaceAnnotation>& faces, QSizeF full, QSizeF decoded,
                                               QSizeF canvas, std::optional<qint64> highlighted) {
  QList<FaceAnnotationBox> out;
  const QRectF dest = containRect(decoded, canvas);
  // A non-empty dest implies that decoded has a positive size, so none of the divisions below is
  // by zero.
  if (faces.isEmpty() || dest.isEmpty() || full.width() <= 0 || full.height() <= 0) return out;
  const double sx = decoded.width() / full.width();
  const double sy = decoded.height() / full.height();
  const double toDestX = dest.width() / decoded.width();
  const double toDestY = dest.height() / decoded.height();
  for (const FaceAnnotation& face : faces) {
    const QRectF square = faceSquare(face.box);
    const QRectF inDecoded(square.x() * sx, square.y() * sy, square.width() * sx, square.height() * sy);
    const QRectF inDest(dest.x() + inDecoded.x() * toDestX, dest.y() + inDecoded.y() * toDestY,
                        inDecoded.width() * toDestX, inDecoded.height() * toDestY);
    // With a highlighted id, a face without a cluster compares unequal and is not accented.
    const bool accent = highlighted ? face.clusterId == highlighted : !face.clusterId.has_value();
    out << FaceAnnotationBox{inDest, accent};
  }
  return out;
}

}  // namespace zv
