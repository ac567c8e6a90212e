/*
 * Keeps the smart-pick project rows and their folders on disk in step. Public calls hand a lambda
 * to the database's read or runWrite and return its future; inside it, the work uses the
 * connection passed in. Creating and renaming first settle the folder and write the row
 * afterwards, so a folder error leaves the row as it was. Folder choice goes through folderIsFree,
 * which asks both the table and the disk.
 */
#include "data/smart_pick/sp_project_repository.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "data/database.h"
#include "data/project_folder_use.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

qint64 spNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

const ProjectFolderRows kSpFolderRows{QStringLiteral("sp_projects"), {}};

// isDir follows links, so the symlink test is needed to turn away a link to an empty directory.
// Hidden and system entries count as content: a folder holding just a dot file isn't empty.
bool isEmptyFolder(const QString& folder) {
  const QFileInfo info(folder);
  return info.isDir() && !info.isSymLink() &&
         QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A folder this project may take: no other row uses it and nothing of
// anyone's is in it.
bool folderIsFree(SqliteConnection& c, const QString& folder, qint64 exceptId) {
  if (folderUsedByAnotherProject(c, kSpFolderRows, folder, exceptId)) return false;
  const QFileInfo info(folder);
  // exists() is false for a link whose target is gone, so the link is tested separately; otherwise
  // its name would pass as unused.
  return (!info.exists() && !info.isSymLink()) || isEmptyFolder(folder);
}

// The folder of `name`, or the first free "<folder>_<n>" after it.
QString freeFolderFor(SqliteConnection& c, const QString& name, qint64 exceptId) {
  const QString base = AppPaths::getSpProjectPath(name);
  if (folderIsFree(c, base, exceptId)) return base;
  // Numbering starts at 2 because the plain name is the first. With "A" and "A_2" taken, the tries
  // are A, A_2, A_3, and A_3 is returned.
  for (int n = 2;; ++n) {
    const QString candidate = base + QLatin1Char('_') + QString::number(n);
    if (folderIsFree(c, candidate, exceptId)) return candidate;
  }
}

void makeFolder(const QString& folder) {
  // mkpath also succeeds when the directory is already there, which is how an empty existing
  // folder gets adopted.
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建项目文件夹: ") + folder);
}

int writeProject(SqliteConnection& c, const SpProject& p) {
  QVariantMap values = p.toMap();
  // The id picks the row in the WHERE clause and must not appear among the columns being set. The
  // result is 0 when no row has that id.
  values.remove(QStringLiteral("id"));
  return c.update(QStringLiteral("sp_projects"), values, QStringLiteral("id = ?"), {p.id});
}

}  // namespace

SpProjectRepository::SpProjectRepository(AppDatabase& db) : db_(db) {}
SpProjectRepository::SpProjectRepository() : db_(AppDatabase::instance()) {}

// Takes the connection in hand, so rename and delete can read the row within their own write task
// instead of waiting on another future.
std::optional<SpProject> SpProjectRepository::readProject(SqliteConnection& c, qint64 id) {
  const QList<QVariantMap> rows = c.query(QStringLiteral("SELECT * FROM sp_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return SpProject::fromMap(rows.first());
}

QFuture<QList<SpProject>> SpProjectRepository::getAllProjects() {
  return db_.read([](SqliteConnection& c) {
    QList<SpProject> out;
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM sp_projects ORDER BY created_at DESC"))) {
      out << SpProject::fromMap(row);
    }
    return out;
  });
}

QFuture<std::optional<SpProject>> SpProjectRepository::getProject(qint64 id) {
  return db_.read([id](SqliteConnection& c) { return readProject(c, id); });
}

QFuture<qint64> SpProjectRepository::createProject(QString name, SpSmartPickSettings settings) {
  return db_.runWrite([name, settings](SqliteConnection& c) {
    AppPaths::ensureSpProjectsRootExists();
    // No row exists yet, so -1 stands for "no row to leave out" and each stored folder counts as
    // taken.
    const QString folder = freeFolderFor(c, name, -1);
    makeFolder(folder);
    // One reading of the clock serves both columns, so a new project has equal creation and update
    // times.
    const qint64 now = spNowMs();
    return c.insert(QStringLiteral("sp_projects"), {{"name", name},
                                                    {"description", QVariant()},
                                                    {"path", folder},
                                                    {"settings_json", settings.toJsonText()},
                                                    {"created_at", now},
                                                    {"updated_at", now},
                                                    {"total_photo_count", 0},
                                                    {"normal_photo_count", 0},
                                                    {"pick_session_state", 0}});
  });
}

QFuture<int> SpProjectRepository::updateProject(SpProject project) {
  return db_.runWrite([project](SqliteConnection& c) { return writeProject(c, project); });
}

QFuture<void> SpProjectRepository::renameProject(qint64 id, QString newName) {
  return db_.runWrite([id, newName](SqliteConnection& c) {
    const std::optional<SpProject> p = readProject(c, id);
    if (!p) return;
    QString target = AppPaths::getSpProjectPath(newName);
    // Whole paths are compared, so a new name that cleans to the present folder skips all disk
    // work and goes straight to the row write.
    if (target != p->path) {
      target = freeFolderFor(c, newName, id);
      const QFileInfo old(p->path);
      // A folder shared with another row stays where that row finds it.
      const bool canMove = old.isDir() && !folderUsedByAnotherProject(c, kSpFolderRows, p->path, id);
      if (canMove) {
        // rmdir removes an empty directory only. If a file arrived after the free check, this
        // throws before the move and before the row changes.
        if (QFileInfo(target).isDir() && !QDir().rmdir(target)) {
          throw FileSystemError(QStringLiteral("无法替换项目文件夹: ") + target);
        }
        if (!QDir().rename(p->path, target)) throw FileSystemError(QStringLiteral("无法移动项目文件夹: ") + p->path);
      } else if (!QFileInfo(target).isDir()) {
        makeFolder(target);
      }
    }
    // Comes last, so the row points at the new path only once the folder is in place.
    writeProject(c, p->copyWith(spNowMs(), {.name = newName, .path = target}));
  });
}

QFuture<int> SpProjectRepository::deleteProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    const std::optional<SpProject> p = readProject(c, id);
    if (!p) return 0;
    // The empty path is ruled out first because QDir takes an empty path as the current working
    // directory, which must never be removed here.
    if (!p->path.isEmpty() && QFileInfo(p->path).isDir() &&
        !folderUsedByAnotherProject(c, kSpFolderRows, p->path, id)) {
      QDir(p->path).removeRecursively();  // a failure leaves the folder; the row goes anyway
    }
    c.transaction([&] { c.execute(QStringLiteral("DELETE FROM sp_projects WHERE id = ?"), {id}); });
    // The row was found above within the same task, so 1 is returned without looking at the count
    // from the DELETE.
    return 1;
  });
}

QFuture<void> SpProjectRepository::updateProjectStats(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    // Both counts share this text, so "normal" is always a subset of "total". The second adds its
    // conditions and one more placeholder, bound after the id.
    const QString live = QStringLiteral("SELECT COUNT(*) as c FROM sp_images WHERE project_id = ? AND is_deleted = 0");
    const qint64 total = c.queryValue(live, {id}).toLongLong();
    // A photo counts as normal when all ten marks are 0 and its analysis didn't fail. One not yet
    // analysed still counts. With 5 live photos, one blurred and one failed, the result is 5 and
    // 3.
    const qint64 normal =
        c.queryValue(live + QStringLiteral(
                                " AND m_closed_eye = 0 AND m_blur = 0 AND m_overexposure = 0 AND m_underexposure = 0"
                                " AND m_duplicate = 0 AND ai_closed_eye = 0 AND ai_blur = 0 AND ai_overexposure = 0"
                                " AND ai_underexposure = 0 AND ai_duplicate = 0 AND analysis_state != ?"),
                     {id, static_cast<int>(SpImageAnalysisState::failed)})
            .toLongLong();
    c.execute(QStringLiteral("UPDATE sp_projects SET total_photo_count = ?, normal_photo_count = ?, updated_at = ? "
                             "WHERE id = ?"),
              {total, normal, spNowMs(), id});
  });
}

// Clears the completion time, so a restarted session doesn't carry the end of the previous one. An
// id without a row changes nothing.
QFuture<void> SpProjectRepository::startPickSession(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    const qint64 now = spNowMs();
    c.execute(QStringLiteral("UPDATE sp_projects SET pick_session_state = 1, pick_started_at = ?, "
                             "pick_completed_at = NULL, updated_at = ? WHERE id = ?"),
              {now, now, id});
  });
}

// Leaves pick_started_at alone, so the row then holds both ends of the session.
QFuture<void> SpProjectRepository::completePickSession(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    const qint64 now = spNowMs();
    c.execute(QStringLiteral(
                  "UPDATE sp_projects SET pick_session_state = 2, pick_completed_at = ?, updated_at = ? WHERE id = ?"),
              {now, now, id});
  });
}

// Returns the row to state 0 and drops both times, unlike completing, which keeps the start.
QFuture<void> SpProjectRepository::stopPickSession(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE sp_projects SET pick_session_state = 0, pick_started_at = NULL, "
                             "pick_completed_at = NULL, updated_at = ? WHERE id = ?"),
              {spNowMs(), id});
  });
}

}  // namespace zv
