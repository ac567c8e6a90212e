/*
 * Finds the face replacements that link a donor photo to a different target photo, and deletes
 * replacements by id. Both lookups share one SELECT that resolves the target photo from either a
 * detected or a baked face, preferring the baked one; they differ in the WHERE clause they append.
 */
#include "data/optimal_group_photo/ogp_donor_links.h"

#include "data/sqlite/sqlite_connection.h"

namespace zv::ogp {

namespace {

// Targets of detected and of baked faces, each with its photo.
const char* const kOgpDonorTargetImageSql =
    "SELECT r.id AS rid, COALESCE(b.image_id, t.image_id) AS target_image "
    "FROM ogp_face_replacements r INNER JOIN ogp_faces s ON r.source_face_id = s.id "
    "LEFT JOIN ogp_faces t ON r.target_face_id = t.id "
    "LEFT JOIN ogp_baked_faces b ON r.target_baked_face_id = b.id ";

}  // namespace

QList<OgpDonorLink> ogpReplacementsWithDonorsOnImages(SqliteConnection& c, const QList<qint64>& imageIds) {
  QList<OgpDonorLink> out;
  // The set drops repeated ids, so no link is listed twice. Its iteration order is unspecified:
  // links are sorted by id only within one donor photo.
  const QSet<qint64> going(imageIds.cbegin(), imageIds.cend());
  for (qint64 imageId : going) {
    const QList<QVariantMap> rows = c.query(QString::fromLatin1(kOgpDonorTargetImageSql) +
                                                QStringLiteral("WHERE s.image_id = ? ORDER BY r.id"),
                                            {imageId});
    for (const QVariantMap& row : rows) {
      const QVariant target = row.value(QStringLiteral("target_image"));
      // A null target means neither join found a face. Targets among the given photos are left
      // out: for photos 1 and 2, a link from 1 to 2 is dropped and one from 1 to 3 is kept.
      if (target.isNull() || going.contains(target.toLongLong())) continue;
      out << OgpDonorLink{row.value(QStringLiteral("rid")).toLongLong(), target.toLongLong()};
    }
  }
  return out;
}

void ogpRemoveReplacementsById(SqliteConnection& c, const QList<qint64>& replacementIds) {
  for (qint64 id : replacementIds) c.execute(QStringLiteral("DELETE FROM ogp_face_replacements WHERE id = ?"), {id});
}

// Several replacements in one photo yield a single entry, and the donor's own photo is excluded.
QSet<qint64> ogpTargetImagesUsingDonorFace(SqliteConnection& c, qint64 faceId, qint64 faceImageId) {
  QSet<qint64> out;
  const QList<QVariantMap> rows =
      c.query(QString::fromLatin1(kOgpDonorTargetImageSql) + QStringLiteral("WHERE r.source_face_id = ?"), {faceId});
  for (const QVariantMap& row : rows) {
    const QVariant target = row.value(QStringLiteral("target_image"));
    if (!target.isNull() && target.toLongLong() != faceImageId) out.insert(target.toLongLong());
  }
  return out;
}

}  // namespace zv::ogp
