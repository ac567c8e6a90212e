// Where the face boxes of a photo are drawn: a rounded square around each
// face, mapped from photo pixels through the decoded photo into its display
// box (contain fit).
#pragma once

#include <QList>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QSizeF>

#include <array>
#include <optional>

namespace zv {

// One detected face as the annotations need it.
struct FaceAnnotation {
  qint64 faceId = 0;
  QRectF box;  // photo pixels
  std::optional<qint64> clusterId;
  std::optional<double> confidence;
  std::array<std::optional<double>, 10> landmarks{};
};

struct FaceAnnotationBox {
  QRectF rect;  // display coordinates
  bool accent = false;
};

// Photos are decoded at most this wide for display.
inline constexpr int kAnnotationDecodeWidth = 1200;
inline constexpr QRgb kFaceAccentColour = 0xFF00E64B;

// A face is boxed only when it carries a confidence or a landmark.
bool isDrawableFace(const FaceAnnotation& face);

// (w, h) up to the decode width, else scaled to it (height rounded); (0, 0)
// without a size.
QSize annotationDecodedSize(std::optional<QSize> full, int decodeWidth = kAnnotationDecodeWidth);

// The largest rectangle of [source]'s aspect centred in [canvas]; empty when
// either has no area.
QRectF containRect(QSizeF source, QSizeF canvas);

// The face box widened by 15 on every side and squared about its centre, in
// photo pixels.
QRectF faceSquare(const QRectF& box);

// The boxes to draw over a [canvas]-sized display of the photo, in face
// order. A face is accented when it belongs to [highlighted], or, with none
// highlighted, when it has no person. Empty when a size is missing.
QList<FaceAnnotationBox> layoutFaceAnnotations(const QList<FaceAnnotation>& faces, QSizeF full, QSizeF decoded,
                                               QSizeF canvas, std::optional<qint64> highlighted);

}  // namespace zv
