#include "data/pick_photo/pp_image_repository.h"
#include "data/sql_null.h"

#include "data/database.h"
#include "data/face_cluster/fc_row_reader.h"
#include "data/pick_photo/pp_image_marks_reader.h"
#include "data/sqlite/sqlite_statement.h"

#include <optional>

namespace zv {

namespace {


// Straight from the stepping statement: a project's thousands of photos are
// read for every snapshot a page is sent, and a map per row cost most of it.
QList<PpImage> imagesOf(SqliteConnection& c, const QString& sql, const QVariantList& args) {
  QList<PpImage> out;
  std::optional<fc::StatementRow> row;
  c.queryEach(sql, args, [&](const SqliteStatement& statement) {
    if (!row) row.emplace(statement);
    out << PpImage::fromRow(*row);
  });
  return out;
}

}  // namespace

PpImageRepository::PpImageRepository(AppDatabase& db) : db_(db) {}
PpImageRepository::PpImageRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<PpImage>> PpImageRepository::getProjectImages(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return imagesOf(c, QStringLiteral("SELECT * FROM pp_images WHERE project_id = ? ORDER BY order_num ASC, name ASC"),
                    {projectId});
  });
}

QFuture<QList<PpImageMarks>> PpImageRepository::getProjectImageMarks(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<PpImageMarks> out;
    readPpImageMarks(c, projectId, PpMarksOrder::Stored,
                     [&out](const PpImageMarksView& row) { out.append(PpImageMarks::of(row)); });
    return out;
  });
}

QFuture<void> PpImageRepository::visitProjectImageMarks(qint64 projectId,
                                                        std::function<void(const PpImageMarksView&)> visit) {
  return db_.read([projectId, visit = std::move(visit)](SqliteConnection& c) {
    readPpImageMarks(c, projectId, PpMarksOrder::Any, visit);
  });
}

QFuture<std::optional<PpImage>> PpImageRepository::getImageById(qint64 id) {
  return db_.read([id](SqliteConnection& c) -> std::optional<PpImage> {
    const QList<PpImage> found = imagesOf(c, QStringLiteral("SELECT * FROM pp_images WHERE id = ?"), {id});
    if (found.isEmpty()) return std::nullopt;
    return found.first();
  });
}

QFuture<QMap<qint64, QList<PpImage>>> PpImageRepository::getProjectsImagesLimit(QList<qint64> projectIds) {
  return db_.read([projectIds](SqliteConnection& c) {
    QMap<qint64, QList<PpImage>> out;
    for (qint64 id : projectIds) {
      out.insert(id, imagesOf(c,
                              QStringLiteral("SELECT * FROM pp_images WHERE project_id = ? "
                                             "ORDER BY created_at ASC, id ASC LIMIT 9"),
                              {id}));
    }
    return out;
  });
}

QFuture<qint64> PpImageRepository::insertImage(PpImage image) {
  return db_.runWrite([image](SqliteConnection& c) { return c.insert(QStringLiteral("pp_images"), image.insertMap()); });
}

QFuture<void> PpImageRepository::insertImages(QList<PpImage> images) {
  return db_.runWrite([images = std::move(images)](SqliteConnection& c) {
    if (images.isEmpty()) return;
    c.transaction([&] {
      for (const PpImage& image : images) c.insert(QStringLiteral("pp_images"), image.insertMap());
    });
  });
}

QFuture<void> PpImageRepository::deleteImage(qint64 id) {
  return db_.runWrite(
      [id](SqliteConnection& c) { c.execute(QStringLiteral("DELETE FROM pp_images WHERE id = ?"), {id}); });
}

QFuture<void> PpImageRepository::writeColumn(qint64 id, const char* column, QVariant value) {
  const QString sql = QStringLiteral("UPDATE pp_images SET %1 = ? WHERE id = ?").arg(QLatin1String(column));
  return db_.runWrite([sql, id, value](SqliteConnection& c) { c.execute(sql, {value, id}); });
}

QFuture<void> PpImageRepository::updateImageStatus(qint64 id, int status) { return writeColumn(id, "status", status); }
QFuture<int> PpImageRepository::setProjectStatuses(qint64 projectId, int status) {
  return db_.runWrite([projectId, status](SqliteConnection& c) {
    return c.execute(QStringLiteral("UPDATE pp_images SET status = ? WHERE project_id = ?"), {status, projectId});
  });
}
QFuture<void> PpImageRepository::updateImageStars(qint64 id, int stars) { return writeColumn(id, "stars", stars); }
QFuture<void> PpImageRepository::updateImageFlag(qint64 id, int flag) { return writeColumn(id, "flag", flag); }
QFuture<void> PpImageRepository::updateImageRecommended(qint64 id, int recommended) {
  return writeColumn(id, "recommended", recommended);
}
QFuture<void> PpImageRepository::updateImageRetouchedPath(qint64 id, std::optional<QString> path) {
  return writeColumn(id, "retouched_path", sqlOrNull(path));
}

QFuture<void> PpImageRepository::updateImageTagsAndRemark(qint64 id, std::optional<QString> tags,
                                                          std::optional<QString> remark) {
  return db_.runWrite([id, tags, remark](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_images SET tags = ?, remark = ? WHERE id = ?"), {sqlOrNull(tags), sqlOrNull(remark), id});
  });
}

QFuture<void> PpImageRepository::updateImagePath(qint64 id, QString path, QString name) {
  return db_.runWrite([id, path, name](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_images SET path = ?, name = ? WHERE id = ?"), {path, name, id});
  });
}

QFuture<void> PpImageRepository::updateImageSize(qint64 id, qint64 width, qint64 height) {
  return db_.runWrite([id, width, height](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_images SET width = ?, height = ? WHERE id = ?"), {width, height, id});
  });
}

}  // namespace zv
