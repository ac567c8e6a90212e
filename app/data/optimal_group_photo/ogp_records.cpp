/*
 * Turns database rows into project, photo and face records, and projects back into column maps.
 * Faces can arrive as a column map or straight from a running statement; both go through one
 * template, with small overloads covering the places where the two kinds of row differ. Ratings
 * are clamped while reading, so out-of-range stored values do not reach the records. The display
 * order of photos is also defined here.
 */
#include "data/optimal_group_photo/ogp_records.h"

#include "data/face_cluster/fc_row_reader.h"
#include "data/sqlite/sqlite_statement.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "utils/file_util.h"

#include <QFileInfo>

#include <algorithm>

namespace zv::ogp {

using fc::optInt;
using fc::optReal;
using fc::optText;
using fc::requireInt;
using fc::requireText;

QVariantMap OgpProject::toMap() const {
  QVariantMap m = fc::projectColumnsMap(*this);
  // A missing primary photo is written as an explicit null value, so saving the record clears the
  // column instead of leaving the old id.
  m.insert("primary_image_id", primaryImageId ? QVariant(*primaryImageId) : QVariant());
  m.insert("auto_detect_closed_eye", autoDetectClosedEye ? 1 : 0);
  return m;
}

OgpProject OgpProject::fromMap(const QVariantMap& row) {
  OgpProject p;
  fc::readProjectColumns(row, p);
  p.primaryImageId = optInt(row, "primary_image_id");
  // A missing or NULL value counts as on, while any number other than 1 counts as off.
  p.autoDetectClosedEye = optInt(row, "auto_detect_closed_eye").value_or(1) == 1;
  return p;
}

int clampStarRating(qint64 rating) { return int(std::clamp<qint64>(rating, 0, 5)); }

// The columns read with the require functions are id, project_id, path and created_at; the others
// may be NULL.
OgpImageModel OgpImageModel::fromMap(const QVariantMap& row) {
  OgpImageModel m;
  m.id = requireInt(row, "id");
  m.projectId = requireInt(row, "project_id");
  m.path = requireText(row, "path");
  m.sourcePath = optText(row, "source_path");
  m.width = optInt(row, "width");
  m.height = optInt(row, "height");
  m.fileSize = optInt(row, "file_size");
  m.createdAt = requireInt(row, "created_at");
  // Any value but 0 means deleted, so 2 does too, which agrees with the is_deleted = 0 filter in
  // the queries.
  m.isDeleted = optInt(row, "is_deleted").value_or(0) != 0;
  // The choice depends on whether the column is in the row, not on its value: a NULL
  // image_star_rating gives 0 and does not fall back to star_rating.
  const char* ratingColumn = row.contains(QStringLiteral("image_star_rating")) ? "image_star_rating" : "star_rating";
  m.starRating = clampStarRating(optInt(row, ratingColumn).value_or(0));
  return m;
}

OgpImageModel OgpImageModel::copyWith(int rating) const {
  OgpImageModel copy = *this;
  copy.starRating = rating;
  return copy;
}

// Only file names are compared, not folders. Equal names go by creation time and then by id, which
// leaves no ties between stored rows, so std::sort gives a repeatable order although it is not
// stable.
bool ogpImageDisplayLess(const OgpImageModel& a, const OgpImageModel& b) {
  const int byName = FileUtil::compareFileNames(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName());
  if (byName != 0) return byName < 0;
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
  return a.id < b.id;
}

void sortOgpImages(QList<OgpImageModel>& images) { std::sort(images.begin(), images.end(), ogpImageDisplayLess); }

namespace {

// Landmark text of a face row: none unless the column holds text.
std::optional<QList<QPointF>> ogpRowLandmarks106(const QVariantMap& row) {
  // A NULL or a blob is turned into an empty string, which the decoder answers with none.
  const QVariant dense = row.value(QStringLiteral("landmarks_106_json"));
  return decodeLandmarks106(dense.typeId() == QMetaType::QString ? dense.toString() : QString());
}

// Gives the same answer as the map overload, but hands the statement's UTF-8 bytes to the decoder
// without building a QString. The index is tested first because the column may not be part of the
// query.
std::optional<QList<QPointF>> ogpRowLandmarks106(const fc::StatementRow& row) {
  const int index = row.indexOf("landmarks_106_json");
  if (index < 0 || !row.statement().columnIsText(index)) return std::nullopt;
  return decodeLandmarks106Utf8(row.statement().columnUtf8(index));
}

// Tells whether the query delivered the column at all; a NULL value still counts as present.
bool ogpRowHas(const QVariantMap& row, const char* column) { return row.contains(QLatin1String(column)); }
bool ogpRowHas(const fc::StatementRow& row, const char* column) { return row.contains(column); }

template <typename Row>
OgpFaceModel ogpFaceFromRow(const Row& row) {
  OgpFaceModel f;
  fc::readFaceColumns(row, f);
  f.landmarks106 = ogpRowLandmarks106(row);
  f.hasClosedEye = optInt(row, "has_closed_eye").value_or(0) != 0;
  f.minEyeOpenProb = optReal(row, "min_eye_open_prob");
  f.headPitchDeg = optReal(row, "head_pitch_deg");
  f.headYawDeg = optReal(row, "head_yaw_deg");
  f.headRollDeg = optReal(row, "head_roll_deg");
  f.sharpness = optReal(row, "sharpness");
  f.originalFaceId = optInt(row, "original_face_id");
  // The mere presence of baked_image_id marks the face as baked, so queries for ordinary faces
  // must not select a column of that name.
  f.isBakedFace = ogpRowHas(row, "baked_image_id");
  // The photo is attached only when the row carries the joined image keys; otherwise f.image stays
  // unset. Its columns use the image_ prefix, which keeps them apart from the face's own.
  if (const std::optional<fc::JoinedImageKeys> keys = fc::joinedImageKeys(row)) {
    OgpImageModel image;
    image.id = keys->id;
    image.projectId = keys->projectId;
    image.path = keys->path;
    image.sourcePath = optText(row, "image_source_path");
    image.width = optInt(row, "image_width");
    image.height = optInt(row, "image_height");
    image.fileSize = optInt(row, "image_file_size");
    // A missing creation time becomes 0 here, whereas OgpImageModel::fromMap requires one.
    image.createdAt = optInt(row, "image_created_at").value_or(0);
    image.starRating = clampStarRating(optInt(row, "image_star_rating").value_or(0));
    f.image = image;
  }
  return f;
}

}  // namespace

OgpFaceModel OgpFaceModel::fromMap(const QVariantMap& row) { return ogpFaceFromRow(row); }
OgpFaceModel OgpFaceModel::fromRow(const fc::StatementRow& row) { return ogpFaceFromRow(row); }

}  // namespace zv::ogp
