#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zv::fc {
class StatementRow;
}

namespace zv::ogp {

// One row of ogp_projects. `path` is the resolved project folder.
struct OgpProject {
  qint64 id = 0;
  QString name;
  std::optional<QString> description;
  QString path;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  qint64 imageCount = 0;
  qint64 personCount = 0;
  qint64 clusterCount = 0;
  bool isClustered = false;
  std::optional<qint64> primaryImageId;
  bool autoDetectClosedEye = true;

  // All twelve columns, booleans as 1 and 0.
  QVariantMap toMap() const;
  // StateError when a required column is missing, null or of another type.
  static OgpProject fromMap(const QVariantMap& row);
  bool operator==(const OgpProject&) const = default;
};

// One live or deleted row of ogp_images.
struct OgpImageModel {
  qint64 id = 0;
  qint64 projectId = 0;
  QString path;
  std::optional<QString> sourcePath;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> fileSize;
  qint64 createdAt = 0;
  bool isDeleted = false;
  int starRating = 0;

  // The rating comes from `image_star_rating` when the row has it, clamped to 0..5.
  static OgpImageModel fromMap(const QVariantMap& row);
  OgpImageModel copyWith(int starRating) const;
  bool operator==(const OgpImageModel&) const = default;
};

int clampStarRating(qint64 rating);

// The one order of a project's photos: natural file name, then import time, then id.
bool ogpImageDisplayLess(const OgpImageModel& a, const OgpImageModel& b);
void sortOgpImages(QList<OgpImageModel>& images);

// A face of ogp_faces, or of ogp_baked_faces when `isBakedFace`.
struct OgpFaceModel {
  qint64 id = 0;
  qint64 imageId = 0;
  std::optional<qint64> clusterId;
  double x = 0, y = 0, width = 0, height = 0;
  std::optional<QByteArray> feature;
  std::optional<double> leftEyeX, leftEyeY, rightEyeX, rightEyeY, noseX, noseY;
  std::optional<double> leftMouthX, leftMouthY, rightMouthX, rightMouthY;
  std::optional<QList<QPointF>> landmarks106;
  std::optional<double> confidence;
  bool hasClosedEye = false;
  std::optional<double> minEyeOpenProb;
  // Engine pose severities (1.0 marks a clear pose), not angles, despite the column names.
  std::optional<double> headPitchDeg, headYawDeg, headRollDeg;
  // Stored at import; null for faces imported before it was read.
  std::optional<double> sharpness;
  // Not stored: much blurrier than the same person's faces in the project's
  // other photos, set where the faces of all photos are at hand.
  bool blurrierThanBurst = false;
  std::optional<OgpImageModel> image;
  std::optional<qint64> originalFaceId;
  bool isBakedFace = false;

  // Reads plain or face-with-image rows; the box must be stored as REAL.
  static OgpFaceModel fromMap(const QVariantMap& row);
  // The same from a stepping query's row, without a map.
  static OgpFaceModel fromRow(const fc::StatementRow& row);
};

}  // namespace zv::ogp
