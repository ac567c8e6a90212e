/*
 * Reads and writes the photo rows of smart-pick projects in sp_images, each call handing a lambda
 * to the database and returning its future. Whole-photo reads go through one shared column list
 * and row converter, then differ in filter and order. The analysis writes build on each other: a
 * photo is set to analyzing, then gets its result or a failure, and the duplicate flags must come
 * after the results, because storing a result clears them. The lambdas capture their arguments by
 * value and not the repository, so they do not depend on the caller's variables.
 */
#include "data/smart_pick/sp_image_repository.h"
#include "data/sql_null.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "data/database.h"
#include "data/sqlite/sqlite_statement.h"
#include "utils/data_errors.h"
#include "utils/file_util.h"

namespace zv {

namespace {

// Its one placeholder is the project id, so that id has to be the first bound argument wherever
// this text opens the condition.
const QString kLiveRows = QStringLiteral("project_id = ? AND is_deleted = 0");

// The columns in the order readImages takes them.
const QString kImageColumns = QStringLiteral(
    "SELECT id, project_id, created_at, path, width, height, file_size, m_closed_eye, m_blur, m_overexposure, "
    "m_underexposure, m_duplicate, ai_closed_eye, ai_blur, ai_overexposure, ai_underexposure, ai_duplicate, "
    "analysis_state FROM sp_images WHERE ");

// Straight from the stepping statement: a run re-reads the whole list twice
// per photo, and a map per row costs most of such a read.
QList<SpImage> readImages(SqliteConnection& c, const QString& where, const QVariantList& args) {
  QList<SpImage> out;
  c.queryEach(kImageColumns + where, args, [&out](const SqliteStatement& st) {
    // The numbers passed to these helpers are positions in kImageColumns, from id at 0 to
    // analysis_state at 17. A column added in the middle shifts every later index. A NULL or a
    // text does not arrive as LongLong, so it throws here instead of turning into 0.
    const auto integer = [&st](int i) {
      const QVariant v = st.column(i);
      if (v.typeId() != QMetaType::LongLong) throw StateError(QStringLiteral("智能选片照片行的第 %1 列不是整数").arg(i));
      return v.toLongLong();
    };
    // Keeps an unknown size apart from a stored 0.
    const auto optional = [&st](int i) {
      return st.columnIsNull(i) ? std::nullopt : std::optional<qint64>(st.columnInt64(i));
    };
    const auto flag = [&st](int i) { return !st.columnIsNull(i) && st.columnInt64(i) != 0; };
    SpImage image;
    image.id = integer(0);
    // project_id and created_at have no field in SpImage; they are read only so that a malformed
    // row fails the whole read.
    integer(1);
    integer(2);
    if (!st.columnIsText(3)) throw StateError(QStringLiteral("智能选片照片行的路径不是文本"));
    image.path = st.columnText(3);
    image.width = optional(4);
    image.height = optional(5);
    image.fileSize = optional(6);
    image.mClosedEye = flag(7);
    image.mBlur = flag(8);
    image.mOverexposure = flag(9);
    image.mUnderexposure = flag(10);
    image.mDuplicate = flag(11);
    image.aiClosedEye = flag(12);
    image.aiBlur = flag(13);
    image.aiOverexposure = flag(14);
    image.aiUnderexposure = flag(15);
    image.aiDuplicate = flag(16);
    // NULL becomes 0, which is idle.
    image.analysisState = spImageAnalysisStateFromDb(st.columnIsNull(17) ? 0 : st.columnInt64(17));
    out << image;
  });
  return out;
}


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
  // Reached only by a value outside the enumerators; it is then treated like `all`.
  return std::nullopt;
}

}  // namespace

SpImageRepository::SpImageRepository(AppDatabase& db) : db_(db) {}
SpImageRepository::SpImageRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<SpImage>> SpImageRepository::getProjectImages(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    // The query has no ORDER BY, so the rows come in no promised order and are sorted below.
    const QList<SpImage> rows = readImages(c, kLiveRows, {projectId});
    // Names taken once: a run re-reads the whole list twice per photo.
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(static_cast<std::size_t>(rows.size()));
    // Pairs the text after the last slash with the row's index: "a/b/IMG_2.jpg" at row 5 becomes
    // ("IMG_2.jpg", 5). Sorting these pairs avoids moving whole records.
    for (qsizetype i = 0; i < rows.size(); ++i) order.emplace_back(rows[i].path.section(QLatin1Char('/'), -1), i);
    // Photos in different folders can share a file name; the stable sort leaves such equals in the
    // order they were read.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return FileUtil::compareFileNames(a.first, b.first) < 0;
    });
    QList<SpImage> images;
    images.reserve(rows.size());
    for (const auto& entry : order) images << rows[entry.second];
    return images;
  });
}

QFuture<QList<SpImage>> SpImageRepository::getProjectImagesPickOrder(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    // Ids do not change with marks or state, so repeated reads during a run list the photos in the
    // same order.
    return readImages(c, kLiveRows + QStringLiteral(" ORDER BY id ASC"),
                      {projectId});
  });
}

QFuture<QList<SpImage>> SpImageRepository::getImagesWithoutDimensions(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    // One missing side is enough; updateImageDimensions writes both, which takes the row out of
    // this list.
    return readImages(c,
                      kLiveRows + QStringLiteral(" AND (width IS NULL OR height IS NULL)"),
                      {projectId});
  });
}

QFuture<QHash<qint64, QStringList>> SpImageRepository::getCoverPathsForProjects(QList<qint64> projectIds) {
  return db_.read([projectIds](SqliteConnection& c) {
    QHash<qint64, QStringList> out;
    if (projectIds.isEmpty()) return out;
    QStringList marks;
    QVariantList args;
    // One placeholder per id, so three ids give "?,?,?" and the values stay bound rather than
    // pasted into the SQL.
    for (qint64 id : projectIds) {
      marks << QStringLiteral("?");
      args << id;
    }
    // Photos of one batch share created_at, so id has to break the tie for the covers to stay the
    // same between calls.
    const QString sql = QStringLiteral("SELECT project_id, path FROM sp_images WHERE is_deleted = 0 AND project_id IN (") +
                        marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY project_id, created_at ASC, id ASC");
    for (const QVariantMap& row : c.query(sql, args)) {
      // The entry is created by the first row found, which is why a project without photos has no
      // key.
      QStringList& paths = out[row.value(QStringLiteral("project_id")).toLongLong()];
      // Rows arrive oldest first, so the first two are kept and the later ones skipped.
      if (paths.size() < 2) paths << row.value(QStringLiteral("path")).toString();
    }
    return out;
  });
}

QFuture<void> SpImageRepository::batchInsertImages(QList<SpImageInsert> rows, qint64 projectId) {
  return db_.runWrite([rows, projectId](SqliteConnection& c) {
    if (rows.isEmpty()) return;
    // Taken once before the loop, so the batch cannot spread over several timestamps.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    c.transaction([&] {
      for (const SpImageInsert& r : rows) {
        // The mark and state columns are not named and take the table's defaults; readImages reads
        // NULL there as unset and idle. A row stored without width or height is found later by
        // getImagesWithoutDimensions.
        c.execute(QStringLiteral("INSERT INTO sp_images (project_id, path, width, height, file_size, created_at, "
                                 "is_deleted) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                  {projectId, r.path, sqlOrNull(r.width), sqlOrNull(r.height), sqlOrNull(r.fileSize), now});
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
    // Only the state changes. AI marks from an earlier run stay until a result, a failure or a
    // reset overwrites them. The integer stored is the member's position, 2 for analyzing, so
    // reordering the enum would change the meaning of existing rows.
    c.execute(QStringLiteral("UPDATE sp_images SET analysis_state = ? WHERE id = ?"),
              {static_cast<int>(SpImageAnalysisState::analyzing), imageId});
  });
}

QFuture<void> SpImageRepository::updateImageAiAnalysis(qint64 imageId, bool closedEye, bool blur, bool overexposure,
                                                       bool underexposure) {
  return db_.runWrite([=](SqliteConnection& c) {
    // Marks and state change in one statement, so done never appears beside the marks of an
    // earlier run. ai_duplicate is zeroed here; calling this after setAiDuplicateFlags for the
    // same photo loses its flag.
    c.execute(QStringLiteral("UPDATE sp_images SET ai_closed_eye = ?, ai_blur = ?, ai_overexposure = ?, "
                             "ai_underexposure = ?, ai_duplicate = 0, analysis_state = ? WHERE id = ?"),
              {int(closedEye), int(blur), int(overexposure), int(underexposure),
               static_cast<int>(SpImageAnalysisState::done), imageId});
  });
}

QFuture<void> SpImageRepository::markAnalysisFailed(qint64 imageId) {
  return db_.runWrite([=](SqliteConnection& c) {
    // Without marks the row could look like a normal photo; the failed state is what keeps
    // isNormal() false.
    c.execute(QStringLiteral("UPDATE sp_images SET ai_closed_eye = 0, ai_blur = 0, ai_overexposure = 0, "
                             "ai_underexposure = 0, ai_duplicate = 0, analysis_state = ? WHERE id = ?"),
              {static_cast<int>(SpImageAnalysisState::failed), imageId});
  });
}

QFuture<void> SpImageRepository::setAiDuplicateFlags(QList<std::pair<qint64, bool>> flags) {
  return db_.runWrite([flags](SqliteConnection& c) {
    if (flags.isEmpty()) return;
    c.transaction([&] {
      // If an id occurs twice, the later entry wins: (5, true) followed by (5, false) leaves 0.
      for (const auto& [id, value] : flags) {
        c.execute(QStringLiteral("UPDATE sp_images SET ai_duplicate = ? WHERE id = ?"), {int(value), id});
      }
    });
  });
}

QFuture<void> SpImageRepository::resetAiAndAnalysisForProject(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    // State 0 is idle. The manual marks are left as they are, so the user's own choices survive a
    // new analysis.
    c.execute(QStringLiteral("UPDATE sp_images SET ai_closed_eye = 0, ai_blur = 0, ai_overexposure = 0, "
                             "ai_underexposure = 0, ai_duplicate = 0, analysis_state = 0 WHERE ") +
                  kLiveRows,
              {projectId});
  });
}

QFuture<void> SpImageRepository::resetAllIssueMarksAndAnalysisForProject(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    // Unlike resetAiAndAnalysisForProject, this also drops the manual marks, which no later
    // analysis write restores.
    c.execute(QStringLiteral("UPDATE sp_images SET m_closed_eye = 0, m_blur = 0, m_overexposure = 0, "
                             "m_underexposure = 0, m_duplicate = 0, ai_closed_eye = 0, ai_blur = 0, "
                             "ai_overexposure = 0, ai_underexposure = 0, ai_duplicate = 0, analysis_state = 0 WHERE ") +
                  kLiveRows,
              {projectId});
  });
}

QFuture<void> SpImageRepository::applyIssueMarkFromMenu(qint64 imageId, SpPhotoFilterKind kind, bool value) {
  return db_.runWrite([=](SqliteConnection& c) {
    // Setting touches only the manual column. Clearing has to zero both, because an issue counts
    // as present when either is set: with ai_blur at 1, zeroing m_blur alone would leave the photo
    // blurred.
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
