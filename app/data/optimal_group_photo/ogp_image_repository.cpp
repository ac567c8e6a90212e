/*
 * Stores and reads the photo rows of a project, with the SQL kept in static functions that work on
 * a connection the caller already holds. The member overloads of the same names only wrap those
 * functions in a job for db_.read or db_.runWrite and hand back its future. Listing queries carry
 * no ORDER BY: rows are filtered on is_deleted = 0 in SQL and then put in order by sortOgpImages.
 * Stored paths and the keys used to recognise known files both pass through normalizeOgpPath, so
 * the two must keep using the same function to match.
 */
#include "data/optimal_group_photo/ogp_image_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"

#include <QDir>

namespace zv::ogp {

namespace {

constexpr int kCardImages = 9;

QList<OgpImageModel> readImages(SqliteConnection& c, const QString& sql, const QVariantList& args) {
  QList<OgpImageModel> images;
  for (const QVariantMap& row : c.query(sql, args)) images.append(OgpImageModel::fromMap(row));
  return images;
}

}  // namespace

// Works on the text alone and never looks at the disk, so links are not followed and letter case
// stays. For example "/shoot//A.CR3" becomes "/shoot/A.CR3" and "/p/cache/../cache/raw_1.jpg"
// becomes "/p/cache/raw_1.jpg".
QString normalizeOgpPath(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

OgpImageRepository::OgpImageRepository(AppDatabase& db) : db_(db) {}
OgpImageRepository::OgpImageRepository() : db_(AppDatabase::instance()) {}

QList<OgpImageModel> OgpImageRepository::getProjectImages(SqliteConnection& c, qint64 projectId) {
  QList<OgpImageModel> images =
      readImages(c, QStringLiteral("SELECT * FROM ogp_images WHERE project_id = ? AND is_deleted = 0"), {projectId});
  sortOgpImages(images);
  return images;
}

// Gathers the rows of all chunks by project first and only then sorts and cuts each list. A
// project without live photos gets no key at all, so callers must read a missing key as an empty
// list.
QHash<qint64, QList<OgpImageModel>> OgpImageRepository::getProjectsImagesLimit(SqliteConnection& c,
                                                                              const QList<qint64>& projectIds) {
  QHash<qint64, QList<OgpImageModel>> byProject;
  // The ids are bound in chunks, and the placeholder list is rebuilt for each one because the last
  // chunk can be shorter.
  fc::forEachIdChunk(projectIds, [&](const QVariantList& chunk) {
    const QString sql = QStringLiteral("SELECT * FROM ogp_images WHERE project_id IN (%1) AND is_deleted = 0")
                            .arg(fc::placeholders(int(chunk.size())));
    for (const OgpImageModel& image : readImages(c, sql, chunk)) byProject[image.projectId].append(image);
  });
  for (QList<OgpImageModel>& images : byProject) {
    sortOgpImages(images);
    // The cut has to follow the sort. A LIMIT in the SQL would cap the whole chunk rather than
    // each project, and would pick photos by row order instead of display order.
    if (images.size() > kCardImages) images.resize(kCardImages);
  }
  return byProject;
}

// The project id is part of the condition, so a live photo that belongs to another project gives
// nullopt, just like an unknown or deleted one.
std::optional<OgpImageModel> OgpImageRepository::getImageById(SqliteConnection& c, qint64 imageId, qint64 projectId) {
  const QList<OgpImageModel> images =
      readImages(c, QStringLiteral("SELECT * FROM ogp_images WHERE id = ? AND project_id = ? AND is_deleted = 0 LIMIT 1"),
                 {imageId, projectId});
  if (images.isEmpty()) return std::nullopt;
  return images.first();
}

// Returns the new ids in the order of the rows. No transaction is opened here, so a caller that
// needs all rows or none must hold one around the call.
QList<qint64> OgpImageRepository::batchInsertImages(SqliteConnection& c, const QList<QVariantMap>& rows,
                                                    qint64 projectId) {
  QList<qint64> ids;
  if (rows.isEmpty()) return ids;
  // One clock reading serves the whole batch, so photos imported together tie on created_at and
  // equal names fall back to id order.
  const qint64 now = fc::nowMs();
  for (const QVariantMap& row : rows) {
    ids.append(c.insert(QStringLiteral("ogp_images"),
                        {{"project_id", projectId},
                         {"path", normalizeOgpPath(row.value(QStringLiteral("path")).toString())},
                         {"source_path", row.value(QStringLiteral("source_path"))},
                         {"width", row.value(QStringLiteral("width"))},
                         {"height", row.value(QStringLiteral("height"))},
                         {"file_size", row.value(QStringLiteral("file_size"))},
                         {"created_at", now},
                         {"is_deleted", 0}}));
  }
  return ids;
}

// A photo with a source path adds two keys, its own path and the source, so a file is recognised
// by either one. Deleted photos add none, because the list comes from getProjectImages.
QSet<QString> OgpImageRepository::getExistingUserImagePathKeys(SqliteConnection& c, qint64 projectId) {
  QSet<QString> keys;
  for (const OgpImageModel& image : getProjectImages(c, projectId)) {
    keys.insert(normalizeOgpPath(image.path));
    if (image.sourcePath && !image.sourcePath->isEmpty()) keys.insert(normalizeOgpPath(*image.sourcePath));
  }
  return keys;
}

int OgpImageRepository::deleteImages(SqliteConnection& c, const QList<qint64>& imageIds) {
  if (imageIds.isEmpty()) return 0;
  int changed = 0;
  // One transaction spans all chunks, so a failure in a later chunk does not leave the earlier
  // ones marked on their own.
  c.transaction([&] {
    fc::forEachIdChunk(imageIds, [&](const QVariantList& chunk) {
      changed += c.execute(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE id IN (%1)")
                               .arg(fc::placeholders(int(chunk.size()))),
                           chunk);
    });
  });
  return changed;
}

// The rating is clamped before it is bound: 7 is stored as 5 and -1 as 0. An unknown id matches no
// row and changes nothing.
void OgpImageRepository::updateImageStarRating(SqliteConnection& c, qint64 imageId, qint64 rating) {
  c.execute(QStringLiteral("UPDATE ogp_images SET star_rating = ? WHERE id = ?"), {clampStarRating(rating), imageId});
}

QFuture<QList<OgpImageModel>> OgpImageRepository::getProjectImages(qint64 projectId) {
  // The arguments are captured by value because the job may run after this call has returned.
  return db_.read([projectId](SqliteConnection& c) { return getProjectImages(c, projectId); });
}

QFuture<QHash<qint64, QList<OgpImageModel>>> OgpImageRepository::getProjectsImagesLimit(QList<qint64> projectIds) {
  // An empty request is answered with a finished future and never reaches the database queue.
  if (projectIds.isEmpty()) return QtFuture::makeReadyFuture(QHash<qint64, QList<OgpImageModel>>());
  return db_.read([projectIds](SqliteConnection& c) { return getProjectsImagesLimit(c, projectIds); });
}

QFuture<std::optional<OgpImageModel>> OgpImageRepository::getImageById(qint64 imageId, qint64 projectId) {
  return db_.read([imageId, projectId](SqliteConnection& c) { return getImageById(c, imageId, projectId); });
}

QFuture<QSet<QString>> OgpImageRepository::getExistingUserImagePathKeys(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return getExistingUserImagePathKeys(c, projectId); });
}

QFuture<int> OgpImageRepository::deleteImages(QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture(0);
  return db_.runWrite([imageIds](SqliteConnection& c) { return deleteImages(c, imageIds); });
}

QFuture<void> OgpImageRepository::updateImageStarRating(qint64 imageId, qint64 rating) {
  return db_.runWrite([imageId, rating](SqliteConnection& c) { updateImageStarRating(c, imageId, rating); });
}

}  // namespace zv::ogp
