/*
 * Reads, adds, updates and deletes rows of the pr_images table. Each method passes a lambda with
 * the SQL to the database's read or runWrite and returns the future it gets back. The lambdas
 * capture their arguments by value, because they may run after the call has returned. Id lists of
 * any length are split into chunks that fit the bind limit.
 */
#include "data/portrait_retouch/pr_image_repository.h"

#include <QDateTime>
#include <QStringList>

namespace zv {

namespace {

// SQLite binds at most 32,766 values in one statement.
constexpr qsizetype kMaxBoundValues = 32766;

// Gives count question marks joined by commas, such as ?,?,? for 3. The count must equal the
// number of values that bound supplies for the same chunk.
QString placeholders(qsizetype count) {
  QStringList marks;
  marks.reserve(count);
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QLatin1Char(','));
}

// The caller keeps from + count within the list; there is no check here.
QVariantList bound(const QList<qint64>& ids, qsizetype from, qsizetype count) {
  QVariantList args;
  args.reserve(count);
  for (qsizetype i = from; i < from + count; ++i) args << ids[i];
  return args;
}

}  // namespace

PrImageRepository::PrImageRepository(AppDatabase& database) : database_(database) {}

QFuture<QList<PrImage>> PrImageRepository::getProjectImages(qint64 projectId) {
  return database_.read([projectId](SqliteConnection& db) {
    QList<PrImage> out;
    for (const QVariantMap& row :
         db.query(QStringLiteral("SELECT * FROM pr_images WHERE project_id = ? ORDER BY created_at ASC"), {projectId})) {
      out << PrImage::fromMap(row);
    }
    return out;
  });
}

QFuture<QHash<qint64, QList<PrImage>>> PrImageRepository::getProjectsImagesLimit(QList<qint64> projectIds) {
  // An empty list would produce IN () with nothing to bind, so it is answered without touching the
  // database.
  if (projectIds.isEmpty()) return QtFuture::makeReadyFuture(QHash<qint64, QList<PrImage>>());
  return database_.read([projectIds](SqliteConnection& db) {
    QHash<qint64, QList<PrImage>> out;
    // The ids are the only bound values, so a chunk may use the full limit: 40,000 ids run as
    // 32,766 and then 7,234. Binding anything else in this statement would need a smaller chunk.
    for (qsizetype from = 0; from < projectIds.size(); from += kMaxBoundValues) {
      const qsizetype count = std::min(kMaxBoundValues, projectIds.size() - from);
      const QString sql = QStringLiteral("SELECT * FROM pr_images WHERE project_id IN (%1) ORDER BY project_id, created_at ASC")
                              .arg(placeholders(count));
      for (const QVariantMap& row : db.query(sql, bound(projectIds, from, count))) {
        PrImage image = PrImage::fromMap(row);
        QList<PrImage>& list = out[image.projectId];
        // The SQL has no limit, so all rows of a project are read and the surplus is dropped here.
        // Rows arrive by ascending creation time, so the oldest images are kept. A project without
        // images gets no entry in the result.
        if (list.size() < kCoverLimit) list << std::move(image);
      }
    }
    return out;
  });
}

QFuture<qint64> PrImageRepository::addImage(std::optional<qint64> fileSize, QString path, qint64 projectId) {
  return database_.runWrite([fileSize, path, projectId](SqliteConnection& db) {
    // An absent file size is passed as an empty QVariant, which keeps it apart from a size of 0.
    // The creation time is taken when the write runs, not when addImage is called, and it decides
    // the order in which the queries above return images.
    return db.insert(QStringLiteral("pr_images"), {{"project_id", projectId},
                                                   {"path", path},
                                                   {"file_size", fileSize ? QVariant(*fileSize) : QVariant()},
                                                   {"created_at", QDateTime::currentMSecsSinceEpoch()}});
  });
}

QFuture<void> PrImageRepository::updateShootTimeMs(qint64 imageId, qint64 shootTimeMs) {
  return database_.runWrite([imageId, shootTimeMs](SqliteConnection& db) {
    db.execute(QStringLiteral("UPDATE pr_images SET shoot_time_ms = ? WHERE id = ?"), {shootTimeMs, imageId});
  });
}

QFuture<int> PrImageRepository::deleteImage(qint64 imageId) {
  return database_.runWrite([imageId](SqliteConnection& db) {
    return db.execute(QStringLiteral("DELETE FROM pr_images WHERE id = ?"), {imageId});
  });
}

QFuture<int> PrImageRepository::deleteImages(QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture(0);
  return database_.runWrite([imageIds](SqliteConnection& db) {
    // One transaction spans all chunks, so a list longer than the bind limit is still deleted as a
    // unit.
    return db.transaction([&] {
      int deleted = 0;
      for (qsizetype from = 0; from < imageIds.size(); from += kMaxBoundValues) {
        const qsizetype count = std::min(kMaxBoundValues, imageIds.size() - from);
        // Adds up the counts of the chunks. An id repeated in a later chunk no longer matches a
        // row and adds nothing.
        deleted += db.execute(QStringLiteral("DELETE FROM pr_images WHERE id IN (%1)").arg(placeholders(count)),
                              bound(imageIds, from, count));
      }
      return deleted;
    });
  });
}

}  // namespace zv
