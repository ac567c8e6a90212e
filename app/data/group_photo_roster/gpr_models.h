#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "utils/gpr_grid_util.h"
#include "utils/gpr_landmark_blob.h"

namespace zv {

// Records of the roster tables. fromMap is strict: a required column that
// is missing or of another type throws StateError; integers read as reals.

struct GprProject {
  qint64 id = 0;
  QString name;
  std::optional<QString> description;
  QString path;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  qint64 idPhotoCount = 0;
  qint64 groupFaceCount = 0;

  static GprProject fromMap(const QVariantMap& row);
  // The eight columns from id to group_face_count.
  QVariantMap toMap() const;
  GprProject copyWith(std::optional<QString> name = std::nullopt, std::optional<QString> path = std::nullopt,
                      std::optional<qint64> updatedAt = std::nullopt) const;
  bool operator==(const GprProject&) const = default;
};

struct GprGroupImage {
  qint64 id = 0;
  qint64 projectId = 0;
  QString storedPath;
  std::optional<qint64> width;
  std::optional<qint64> height;
  qint64 createdAt = 0;

  static GprGroupImage fromMap(const QVariantMap& row);
};

struct GprGroupFace {
  qint64 id = 0;
  qint64 projectId = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::optional<double> confidence;
  QByteArray feature;
  std::optional<int> gridRow;
  std::optional<int> gridCol;
  std::optional<QString> matchedName;
  std::optional<double> matchScore;
  std::optional<qint64> idImageId;
  qint64 updatedAt = 0;
  std::optional<QByteArray> landmarkBlob;

  static GprGroupFace fromMap(const QVariantMap& row);
  GprGridFace gridFace() const;
};

// A face in the recycle bin; the roster reads its id and box.
struct GprRecycledGroupFace {
  qint64 id = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static GprRecycledGroupFace fromMap(const QVariantMap& row);
};

struct GprIdImage {
  qint64 id = 0;
  qint64 projectId = 0;
  QString displayName;
  QString storedPath;
  std::optional<qint64> width;
  std::optional<qint64> height;
  QByteArray feature;
  qint64 createdAt = 0;
  std::optional<double> avatarX;
  std::optional<double> avatarY;
  std::optional<double> avatarW;
  std::optional<double> avatarH;

  static GprIdImage fromMap(const QVariantMap& row);
};

// One face to store (insertGroupFaces, appendGroupFaces).
struct GprFaceRowInput {
  std::optional<double> confidence;
  QByteArray feature;
  std::optional<int> gridCol;
  std::optional<int> gridRow;
  double height = 0;
  double width = 0;
  double x = 0;
  double y = 0;
  std::optional<qint64> idImageId;
  std::optional<QByteArray> landmarkBlob;
  std::optional<double> matchScore;
  std::optional<QString> matchedName;
};

// Seat and binding of one stored face (batchUpdateFaceGridAndMatch).
struct GprGridMatchRow {
  int gridCol = 0;
  int gridRow = 0;
  qint64 id = 0;
  std::optional<qint64> idImageId;
  std::optional<double> matchScore;
  std::optional<QString> matchedName;
};

// A person photo's feature until matching gives it one: 512 zero floats.
inline constexpr int kGprFeaturePlaceholderBytes = 2048;
QByteArray gprFeaturePlaceholder();
// Consecutive little-endian f32 values.
QByteArray gprFeatureBlob(const std::vector<float>& values);
// Empty unless the blob holds a whole number (at least one) of values.
std::vector<float> gprFeatureFromBlob(const QByteArray& blob);

}  // namespace zv
