#include "data/optimal_group_photo/ogp_records.h"

#include "data/face_cluster/fc_row_reader.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "utils/file_util.h"

#include <QFileInfo>

#include <algorithm>

namespace zv::ogp {

using fc::optBlob;
using fc::optInt;
using fc::optReal;
using fc::optText;
using fc::requireInt;
using fc::requireReal;
using fc::requireText;

QVariantMap OgpProject::toMap() const {
  return {{"id", id},
          {"name", name},
          {"description", description ? QVariant(*description) : QVariant()},
          {"path", path},
          {"created_at", createdAt},
          {"updated_at", updatedAt},
          {"image_count", imageCount},
          {"person_count", personCount},
          {"cluster_count", clusterCount},
          {"is_clustered", isClustered ? 1 : 0},
          {"primary_image_id", primaryImageId ? QVariant(*primaryImageId) : QVariant()},
          {"auto_detect_closed_eye", autoDetectClosedEye ? 1 : 0}};
}

OgpProject OgpProject::fromMap(const QVariantMap& row) {
  OgpProject p;
  p.id = requireInt(row, "id");
  p.name = requireText(row, "name");
  p.description = optText(row, "description");
  p.path = requireText(row, "path");
  p.createdAt = requireInt(row, "created_at");
  p.updatedAt = requireInt(row, "updated_at");
  p.imageCount = optInt(row, "image_count").value_or(0);
  p.personCount = optInt(row, "person_count").value_or(0);
  p.clusterCount = optInt(row, "cluster_count").value_or(0);
  p.isClustered = optInt(row, "is_clustered").value_or(0) == 1;
  p.primaryImageId = optInt(row, "primary_image_id");
  p.autoDetectClosedEye = optInt(row, "auto_detect_closed_eye").value_or(1) == 1;
  return p;
}

int clampStarRating(qint64 rating) { return int(std::clamp<qint64>(rating, 0, 5)); }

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
  m.isDeleted = optInt(row, "is_deleted").value_or(0) != 0;
  const char* ratingColumn = row.contains(QStringLiteral("image_star_rating")) ? "image_star_rating" : "star_rating";
  m.starRating = clampStarRating(optInt(row, ratingColumn).value_or(0));
  return m;
}

OgpImageModel OgpImageModel::copyWith(int rating) const {
  OgpImageModel copy = *this;
  copy.starRating = rating;
  return copy;
}

bool ogpImageDisplayLess(const OgpImageModel& a, const OgpImageModel& b) {
  const int byName = FileUtil::compareFileNames(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName());
  if (byName != 0) return byName < 0;
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
  return a.id < b.id;
}

void sortOgpImages(QList<OgpImageModel>& images) { std::sort(images.begin(), images.end(), ogpImageDisplayLess); }

OgpFaceModel OgpFaceModel::fromMap(const QVariantMap& row) {
  OgpFaceModel f;
  f.id = requireInt(row, "id");
  f.imageId = requireInt(row, "image_id");
  f.clusterId = optInt(row, "cluster_id");
  f.x = requireReal(row, "x");
  f.y = requireReal(row, "y");
  f.width = requireReal(row, "width");
  f.height = requireReal(row, "height");
  f.feature = optBlob(row, "feature");
  f.leftEyeX = optReal(row, "left_eye_x");
  f.leftEyeY = optReal(row, "left_eye_y");
  f.rightEyeX = optReal(row, "right_eye_x");
  f.rightEyeY = optReal(row, "right_eye_y");
  f.noseX = optReal(row, "nose_x");
  f.noseY = optReal(row, "nose_y");
  f.leftMouthX = optReal(row, "left_mouth_x");
  f.leftMouthY = optReal(row, "left_mouth_y");
  f.rightMouthX = optReal(row, "right_mouth_x");
  f.rightMouthY = optReal(row, "right_mouth_y");
  const QVariant dense = row.value(QStringLiteral("landmarks_106_json"));
  f.landmarks106 = decodeLandmarks106(dense.typeId() == QMetaType::QString ? dense.toString() : QString());
  f.confidence = optReal(row, "confidence");
  f.hasClosedEye = optInt(row, "has_closed_eye").value_or(0) != 0;
  f.minEyeOpenProb = optReal(row, "min_eye_open_prob");
  f.headPitchDeg = optReal(row, "head_pitch_deg");
  f.headYawDeg = optReal(row, "head_yaw_deg");
  f.headRollDeg = optReal(row, "head_roll_deg");
  f.originalFaceId = optInt(row, "original_face_id");
  f.isBakedFace = row.contains(QStringLiteral("baked_image_id"));

  const std::optional<qint64> imageId =
      row.contains(QStringLiteral("img_id")) ? optInt(row, "img_id") : optInt(row, "image_id");
  const std::optional<QString> imagePath = optText(row, "image_path");
  const std::optional<qint64> projectId = optInt(row, "project_id");
  if (imageId && imagePath && projectId) {
    OgpImageModel image;
    image.id = *imageId;
    image.projectId = *projectId;
    image.path = *imagePath;
    image.sourcePath = optText(row, "image_source_path");
    image.width = optInt(row, "image_width");
    image.height = optInt(row, "image_height");
    image.fileSize = optInt(row, "image_file_size");
    image.createdAt = optInt(row, "image_created_at").value_or(0);
    image.starRating = clampStarRating(optInt(row, "image_star_rating").value_or(0));
    f.image = image;
  }
  return f;
}

}  // namespace zv::ogp
