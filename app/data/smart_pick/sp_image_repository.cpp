#include "data/smart_pick/sp_image_repository.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include "data/database.h"
#include "utils/file_util.h"

namespace zv {

namespace {

const QString kLiveRows = QStringLiteral("project_id = ? AND is_deleted = 0");

QList<SpImage> readImages(SqliteConnection& c, const QString& sql, const QVariantList& args) {
  QList<SpImage> out;
  for (const QVariantMap& row : c.query(sql, args)) out << SpImage::fromMap(row);
  return out;
}

QVariant orNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

// Manual and AI column of an issue kind; none for `all`.
std::optional<std::pair<const char*, const char*>> markColumns(SpPhotoFilterKind kind) {
  switch (kind) {
    case SpPhotoFilterKind::all: return std::nullopt;
    case SpPhotoFilterKind::closedEye: return std::pair{"m_closed_eye", "ai_closed_eye"};
    case SpPhotoFilterKind::blur: return std::pair{"m_blur", "ai_blur"};
    case SpPhotoFilterKind::overexposure: return std::pair{"m_overexposure", "ai_overexposure"};
    case SpPhotoFilterKind::underexposure: return std::pair{"m_underexposure", "ai_underexposure"};
    case SpPhotoFilterKind::duplicate: return std::pair{"m_duplicate", "ai_duplicate"};
  }
  return std::nullopt;
}

}  // namespace

SpImageRepository::SpImageRepository(AppDatabase& db) : db_(db) {}
SpImageRepository::SpImageRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<SpImage>> SpImageRepository::getProjectImages(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<SpImage> images = readImages(c, QStringLiteral("SELECT * FROM sp_images WHERE ") + kLiveRows, {projectId});
    std::stable_sort(images.begin(), images.end(), [](const SpImage& a, const SpImage& b) {
      return FileUtil::compareFileNames(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName()) < 0;
    });
    return images;
  });
}

QFuture<QList<SpImage>> SpImageRepository::getProjectImagesPickOrder(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return readImages(c, QStringLiteral("SELECT * FROM sp_images WHERE ") + kLiveRows + QStringLiteral(" ORDER BY id ASC"),
                      {projectId});
  });
}

QFuture<QList<SpImage>> SpImageRepository::getImagesWithoutDimensions(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return readImages(c,
                      QStringLiteral("SELECT * FROM sp_images WHERE ") + kLiveRows +
                          QStringLiteral(" AND (width IS NULL OR height IS NULL)"),
                      {projectId});
  });
}

QFuture<QHash<qint64, QStringList>> SpImageRepository::getCoverPathsForProjects(QList<qint64> projectIds) {
  return db_.read([projectIds](SqliteConnection& c) {
    QHash<qint64, QStringList> out;
    if (projectIds.isEmpty()) return out;
    QStringList marks;
    QVariantList args;
    for (qint64 id : projectIds) {
      marks << QStringLiteral("?");
      args << id;
    }
    const QString sql = QStringLiteral("SELECT project_id, path FROM sp_images WHERE is_deleted = 0 AND project_id IN (") +
                        marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY project_id, created_at ASC, id ASC");
    for (const QVariantMap& row : c.query(sql, args)) {
      QStringList& paths = out[row.value(QStringLiteral("project_id")).toLongLong()];
      if (paths.size() < 2) paths << row.value(QStringLiteral("path")).toString();
    }
    return out;
  });
}

QFuture<void> SpImageRepository::batchInsertImages(QList<SpImageInsert> rows, qint64 projectId) {
  return db_.runWrite([rows, projectId](SqliteConnection& c) {
    if (rows.isEmpty()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    c.transaction([&] {
      for (const SpImageInsert& r : rows) {
        c.execute(QStringLiteral("INSERT INTO sp_images (project_id, path, width, height, file_size, created_at, "
                                 "is_deleted) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                  {projectId, r.path, orNull(r.width), orNull(r.height), orNull(r.fileSize), now});
      }
    });
  });
}

QFuture<void> SpImageRepository::updateImageDimensions(qint64 imageId, qint64 width, qint64 height) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_images SET width = ?, height = ? WHERE id = ?"), {width, height, imageId});
  });
}

QFuture<void> SpImageRepository::setAnalysisState(qint64 imageId) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_images SET analysis_state = ? WHERE id = ?"),
              {static_cast<int>(SpImageAnalysisState::analyzing), imageId});
  });
}

QFuture<void> SpImageRepository::updateImageAiAnalysis(qint64 imageId, bool closedEye, bool blur, bool overexposure,
                                                       bool underexposure) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_images SET ai_closed_eye = ?, ai_blur = ?, ai_overexposure = ?, "
                             "ai_underexposure = ?, ai_duplicate = 0, analysis_state = ? WHERE id = ?"),
              {int(closedEye), int(blur), int(overexposure), int(underexposure),
               static_cast<int>(SpImageAnalysisState::done), imageId});
  });
}

QFuture<void> SpImageRepository::markAnalysisFailed(qint64 imageId) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_images SET ai_closed_eye = 0, ai_blur = 0, ai_overexposure = 0, "
                             "ai_underexposure = 0, ai_duplicate = 0, analysis_state = ? WHERE id = ?"),
              {static_cast<int>(SpImageAnalysisState::failed), imageId});
  });
}

QFuture<void> SpImageRepository::setAiDuplicateFlags(QList<std::pair<qint64, bool>> flags) {
  return db_.runWrite([flags](SqliteConnection& c) {
    if (flags.isEmpty()) return;
    c.transaction([&] {
      for (const auto& [id, value] : flags) {
        c.execute(QStringLiteral("UPDATE sp_images SET ai_duplicate = ? WHERE id = ?"), {int(value), id});
      }
    });
  });
}

QFuture<void> SpImageRepository::resetAiAndAnalysisForProject(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_images SET ai_closed_eye = 0, ai_blur = 0, ai_overexposure = 0, "
                             "ai_underexposure = 0, ai_duplicate = 0, analysis_state = 0 WHERE ") +
                  kLiveRows,
              {projectId});
  });
}

QFuture<void> SpImageRepository::resetAllIssueMarksAndAnalysisForProject(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_images SET m_closed_eye = 0, m_blur = 0, m_overexposure = 0, "
                             "m_underexposure = 0, m_duplicate = 0, ai_closed_eye = 0, ai_blur = 0, "
                             "ai_overexposure = 0, ai_underexposure = 0, ai_duplicate = 0, analysis_state = 0 WHERE ") +
                  kLiveRows,
              {projectId});
  });
}

QFuture<void> SpImageRepository::applyIssueMarkFromMenu(qint64 imageId, SpPhotoFilterKind kind, bool value) {
  return db_.runWrite([=](SqliteConnection& c) {
    const auto columns = markColumns(kind);
    if (!columns) return;
    // Column names come from the fixed table above, never from the caller.
    const QString sql = value ? QStringLiteral("UPDATE sp_images SET %1 = 1 WHERE id = ?").arg(columns->first)
                              : QStringLiteral("UPDATE sp_images SET %1 = 0, %2 = 0 WHERE id = ?")
                                    .arg(columns->first, columns->second);
    c.execute(sql, {imageId});
  });
}

}  // namespace zv
