// The photo rows of one kind's images table (id, project_id, path,
// file_size, created_at, then the kind's own columns): the calls every
// repository of such a table shares, in import order (created_at, then id).
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv {

// `Image` reads a row with `static Image fromMap(const QVariantMap&)` and
// carries `projectId`. Stateless over the database it is given; database
// errors and malformed rows fail the futures.
template <class Image>
class KindImageRepository {
 public:
  // The most cover photos kept per project.
  static constexpr int kCoverLimit = 9;

  // Every other column takes its default; the new id.
  QFuture<qint64> addImage(qint64 projectId, QString path, std::optional<qint64> fileSize) {
    return database_.runWrite([t = table_, projectId, path, fileSize](SqliteConnection& db) {
      return db.insert(t, {{"project_id", projectId},
                           {"path", path},
                           {"file_size", fileSize ? QVariant(*fileSize) : QVariant()},
                           {"created_at", QDateTime::currentMSecsSinceEpoch()}});
    });
  }
  // Oldest import first.
  QFuture<QList<Image>> getProjectImages(qint64 projectId) {
    return database_.read([sql = selectSql(QStringLiteral("project_id = ? ORDER BY created_at ASC, id ASC")),
                           projectId](SqliteConnection& db) {
      QList<Image> out;
      for (const QVariantMap& row : db.query(sql, {projectId})) out << Image::fromMap(row);
      return out;
    });
  }
  // The oldest kCoverLimit photos of each project; a project without photos
  // has no entry. An empty list asks nothing of the database.
  QFuture<QHash<qint64, QList<Image>>> getProjectsImagesLimit(QList<qint64> projectIds) {
    if (projectIds.isEmpty()) return QtFuture::makeReadyFuture(QHash<qint64, QList<Image>>());
    const QString marks = QStringList(projectIds.size(), QStringLiteral("?")).join(QLatin1Char(','));
    return database_.read(
        [sql = selectSql(QStringLiteral("project_id IN (%1) ORDER BY project_id, created_at ASC, id ASC").arg(marks)),
         projectIds](SqliteConnection& db) {
          QVariantList args;
          for (qint64 id : projectIds) args << id;
          QHash<qint64, QList<Image>> out;
          for (const QVariantMap& row : db.query(sql, args)) {
            Image image = Image::fromMap(row);
            QList<Image>& list = out[image.projectId];
            if (list.size() < kCoverLimit) list << std::move(image);
          }
          return out;
        });
  }
  // Removes the row only; the page removes the photo's own files.
  QFuture<int> deleteImage(qint64 imageId) {
    return database_.runWrite([sql = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table_),
                               imageId](SqliteConnection& db) { return db.execute(sql, {imageId}); });
  }

 protected:
  // [table] names one of the schema's tables, never outside input.
  KindImageRepository(AppDatabase& database, QString table)
      : database_(database), table_(SqliteConnection::checkedIdentifier(table)) {}

  QString selectSql(const QString& where) const { return QStringLiteral("SELECT * FROM %1 WHERE ").arg(table_) + where; }

  AppDatabase& database_;
  QString table_;
};

}  // namespace zv
