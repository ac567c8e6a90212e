#pragma once

#include <QList>

#include <optional>
#include <utility>
#include <vector>

#include "data/face_cluster/fc_records.h"

namespace zv {
class SqliteConnection;
}

// Statements shared by the face-clustering repositories, run on a
// connection the caller holds (inside its transaction when it has one).
namespace zv::fc::queries {

std::optional<FaceModel> representativeFace(SqliteConnection& c, qint64 faceId);
// The person's faces on live photos, by face id.
QList<FaceModel> clusterFaces(SqliteConnection& c, qint64 clusterId);
// Distinct live photos holding one of the person's faces, stored with
// updated_at = `now`.
void recountCluster(SqliteConnection& c, qint64 clusterId, qint64 now);
void setRepresentative(SqliteConnection& c, qint64 clusterId, qint64 faceId);
// Fills a missing representative face with one on a live photo.
void ensureRepresentative(SqliteConnection& c, qint64 clusterId);
// (photo id, all faces on it) for live photos that show a confirmed person
// of the project, one of `clusterIds` when given and not empty.
std::vector<std::pair<qint64, qint64>> qualifyingPhotoFaceCounts(SqliteConnection& c, qint64 projectId,
                                                                  const std::optional<QList<qint64>>& clusterIds);

}  // namespace zv::fc::queries
