/*
 * Stores pick projects as rows of pp_projects and keeps each project's data folder in step with
 * its row. The public methods pass a lambda to db_.read or db_.runWrite and return its future, so
 * results and exceptions arrive through that future. The pick link and the delivery link share
 * readLink and setLink, which take the column names of the link kind as data. Creating and
 * deleting a project change the row first and the disk afterwards, and folderUsedByAnotherProject
 * decides whether a folder may be cleared or removed.
 */
#include "data/pick_photo/pp_project_repository.h"
#include "data/sql_null.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

#include "data/database.h"
#include "data/project_folder_use.h"
#include "utils/app_paths.h"

namespace zv {

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The three columns of one kind of link.
struct LinkColumns {
  // These names are spliced into SQL text, because a column name cannot be bound as a parameter.
  // Keep them literals defined here, never text from a caller or a row.
  const char* token;
  const char* expiresAt;
  const char* validity;
};
constexpr LinkColumns kPickLink{"remote_pick_token", "remote_pick_token_expires_at", "remote_pick_token_validity"};
constexpr LinkColumns kDeliveryLink{"remote_delivery_token", "remote_delivery_token_expires_at",
                                    "remote_delivery_token_validity"};

// Tests the stored type, not whether the value could be converted: the text "3" is no integer here
// and takes the parsing path of parsedInteger.
bool ppIsInteger(const QVariant& v) { return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int; }

// The lenient counterpart of the strict fromMap. An integer is taken as it is and other values go
// through their text, so "1800" gives 1800 while "soon", NULL and an absent value all give none.
std::optional<qint64> parsedInteger(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  if (ppIsInteger(v)) return v.toLongLong();
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The columns text becomes part of the statement, so it must be built by code; only the id is
// bound. None means there is no such project, which differs from a project whose column is NULL.
std::optional<QVariantMap> projectColumns(SqliteConnection& c, qint64 id, const QString& columns) {
  const QList<QVariantMap> rows =
      c.query(QStringLiteral("SELECT %1 FROM pp_projects WHERE id = ? LIMIT 1").arg(columns), {id});
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// The aliases t, e and v let the lines below serve either kind of link without knowing its column
// names.
PpRemoteTokenRow readLink(SqliteConnection& c, qint64 id, const LinkColumns& link) {
  const auto row = projectColumns(
      c, id, QStringLiteral("%1 AS t, %2 AS e, %3 AS v").arg(link.token, link.expiresAt, link.validity));
  PpRemoteTokenRow out;
  if (!row) return out;
  const QVariant token = row->value(QStringLiteral("t"));
  // Only a non-empty text counts as a token. A blob holding the same bytes reads as none, but the
  // expiry and validity of that row are still read.
  if (token.typeId() == QMetaType::QString && !token.toString().isEmpty()) out.token = token.toString();
  out.expiresAtMs = parsedInteger(row->value(QStringLiteral("e")));
  // Two fallbacks meet here: NULL or unparsable text becomes 1 through value_or, and a number
  // outside 0..5 becomes 1 through ppNormalizedValidity. So "abc" and 6 both give 1, while "3"
  // gives 3.
  out.validity = ppNormalizedValidity(parsedInteger(row->value(QStringLiteral("v"))).value_or(1));
  return out;
}


// A row keeps its photo folder and its resolved data folder.
ProjectFolderRows ppFolderRows() {
  // The third callback argument stays unnamed because the data folder follows from id and name
  // alone.
  return {QStringLiteral("pp_projects"),
          [](qint64 id, const QString& name, const QString&) { return AppPaths::resolvePpProjectDataPath(id, name); }};
}

}  // namespace

// The jobs below capture values and not this, so a pending job does not depend on the repository
// object. The database is held by reference and must outlive it.
PpProjectRepository::PpProjectRepository(AppDatabase& db) : db_(db) {}
PpProjectRepository::PpProjectRepository() : db_(AppDatabase::instance()) {}

// Synchronous, so that a job which already holds a connection can read a project without queueing
// another job. A malformed row makes fromMap throw, which fails the calling job.
std::optional<PpProject> PpProjectRepository::readProject(SqliteConnection& c, qint64 id) {
  const QList<QVariantMap> rows = c.query(QStringLiteral("SELECT * FROM pp_projects WHERE id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return PpProject::fromMap(rows.first());
}

QFuture<std::optional<PpProject>> PpProjectRepository::getProject(qint64 id) {
  return db_.read([id](SqliteConnection& c) { return readProject(c, id); });
}

QFuture<QList<PpProject>> PpProjectRepository::getAllProjects() {
  return db_.read([](SqliteConnection& c) {
    QList<PpProject> out;
    // One malformed row fails the whole list instead of being skipped. Projects with equal
    // created_at come in no defined order.
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM pp_projects ORDER BY created_at DESC"))) {
      out << PpProject::fromMap(row);
    }
    return out;
  });
}

QFuture<qint64> PpProjectRepository::createProject(QString name, QString path, std::optional<qint64> presetId) {
  return db_.runWrite([name, path, presetId](SqliteConnection& c) {
    AppPaths::ensurePpProjectsRootExists();
    // Read once, so that created_at and updated_at of a new row are equal.
    const qint64 now = nowMs();
    const qint64 id = c.insert(QStringLiteral("pp_projects"), {{"name", name},
                                                               {"path", path},
                                                               {"created_at", now},
                                                               {"updated_at", now},
                                                               {"image_count", 0},
                                                               {"selected_count", 0},
                                                               {"preset_id", sqlOrNull(presetId)},
                                                               {"remote_pick_token_validity", 1},
                                                               {"remote_delivery_token_validity", 1}});
    // A folder of this id left by an earlier database belongs to no row.
    const QString folder = AppPaths::getPpProjectPathById(id);
    // The row has to exist by now, since the folder name contains the generated id. The check
    // spares the contents of a folder that some other row still resolves to.
    if (!folderUsedByAnotherProject(c, ppFolderRows(), folder, id)) AppPaths::prepareFreshProjectDirectory(folder);
    // Runs whether or not the folder was prepared above, so the data directories are there in both
    // cases.
    AppPaths::ensurePpProjectDataDirs(id);
    return id;
  });
}

QFuture<void> PpProjectRepository::renameProject(qint64 id, QString name) {
  return db_.runWrite([id, name](SqliteConnection& c) {
    // The number of changed rows is dropped, so renaming an unknown id finishes without an error.
    c.execute(QStringLiteral("UPDATE pp_projects SET name = ?, updated_at = ? WHERE id = ?"), {name, nowMs(), id});
  });
}

QFuture<int> PpProjectRepository::deleteProject(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    // Read before the delete, because the name is needed afterwards to find the name-based folder.
    const std::optional<PpProject> p = readProject(c, id);
    if (!p) return 0;
    const int deleted = c.execute(QStringLiteral("DELETE FROM pp_projects WHERE id = ?"), {id});
    if (deleted == 0) return 0;
    // Both possible folders are checked separately, after the row is gone. If an older project
    // keeps its watermark under the same name, deleting the newer one removes pp_<id> and leaves
    // the named folder alone.
    for (const QString& folder : {AppPaths::getPpProjectPathById(id), AppPaths::getPpProjectPath(p->name)}) {
      if (!folderUsedByAnotherProject(c, ppFolderRows(), folder, id)) {
        AppPaths::deleteProjectDirAtPathIfExists(ProjectKind::Pp, folder);
      }
    }
    return deleted;
  });
}

QFuture<void> PpProjectRepository::updateProjectStats(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    // Keeps both counts and the update together, so the stored pair describes one state of the
    // photo rows. Three photos, two of them with status 1, are stored as 3 and 2.
    c.transaction([&] {
      const qint64 all =
          c.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM pp_images WHERE project_id = ?"), {projectId})
              .toLongLong();
      const qint64 picked =
          c.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM pp_images WHERE project_id = ? AND status = 1"),
                       {projectId})
              .toLongLong();
      c.execute(QStringLiteral("UPDATE pp_projects SET image_count = ?, selected_count = ?, updated_at = ? "
                               "WHERE id = ?"),
                {all, picked, nowMs(), projectId});
    });
  });
}

QFuture<void> PpProjectRepository::updatePickPhase(qint64 projectId, int phase) {
  // Out-of-range phases are pulled to the nearest end and not rejected: -1 is stored as 0 and 9 as
  // 3.
  const int clamped = std::clamp(phase, int(kPpPhaseWaiting), int(kPpPhaseDone));
  return db_.runWrite([projectId, clamped](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_projects SET pick_phase = ?, updated_at = ? WHERE id = ?"),
              {clamped, nowMs(), projectId});
  });
}

namespace {

// The placeholders are token, expiry, project id, and callers must bind them in that order.
// Validity and updated_at are not touched by this statement.
QString setLink(const LinkColumns& link) {
  return QStringLiteral("UPDATE pp_projects SET %1 = ?, %2 = ? WHERE id = ?").arg(link.token, link.expiresAt);
}

}  // namespace

QFuture<void> PpProjectRepository::setRemotePickToken(qint64 projectId, std::optional<QString> token,
                                                      std::optional<qint64> expiresAtMs) {
  return db_.runWrite([=](SqliteConnection& c) {
    // Token and expiry are replaced as a pair: a token passed without an expiry also clears the
    // expiry stored before.
    c.execute(setLink(kPickLink), {sqlOrNull(token), sqlOrNull(expiresAtMs), projectId});
  });
}

QFuture<void> PpProjectRepository::setRemoteDeliveryToken(qint64 projectId, std::optional<QString> token,
                                                          std::optional<qint64> expiresAtMs) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(setLink(kDeliveryLink), {sqlOrNull(token), sqlOrNull(expiresAtMs), projectId});
  });
}

QFuture<RemotePickTokenRow> PpProjectRepository::getRemotePickTokenRow(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return readLink(c, projectId, kPickLink); });
}

QFuture<RemoteDeliveryTokenRow> PpProjectRepository::getRemoteDeliveryTokenRow(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return readLink(c, projectId, kDeliveryLink); });
}

QFuture<void> PpProjectRepository::setRemotePickTokenValidity(qint64 projectId, int code) {
  return db_.runWrite([projectId, code](SqliteConnection& c) {
    // Stores the code alone. The expiry column is not recalculated from it, so a new deadline has
    // to be written by its own call.
    c.execute(QStringLiteral("UPDATE pp_projects SET remote_pick_token_validity = ? WHERE id = ?"),
              {ppNormalizedValidity(code), projectId});
  });
}

QFuture<void> PpProjectRepository::setRemoteDeliveryTokenValidity(qint64 projectId, int code) {
  return db_.runWrite([projectId, code](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_projects SET remote_delivery_token_validity = ? WHERE id = ?"),
              {ppNormalizedValidity(code), projectId});
  });
}

QFuture<int> PpProjectRepository::getRemotePickTokenValidity(qint64 projectId) {
  // Goes through readLink so that the fallbacks match those of the full row; a missing project
  // gives 1.
  return db_.read([projectId](SqliteConnection& c) { return readLink(c, projectId, kPickLink).validity; });
}

QFuture<int> PpProjectRepository::getRemoteDeliveryTokenValidity(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return readLink(c, projectId, kDeliveryLink).validity; });
}

QFuture<void> PpProjectRepository::setRemotePickTokenExpiresAt(qint64 projectId, std::optional<qint64> expiresAtMs) {
  return db_.runWrite([=](SqliteConnection& c) {
    // Moves the deadline of the existing link; token and validity stay as they are, and none
    // stores NULL.
    c.execute(QStringLiteral("UPDATE pp_projects SET remote_pick_token_expires_at = ? WHERE id = ?"),
              {sqlOrNull(expiresAtMs), projectId});
  });
}

QFuture<void> PpProjectRepository::setRemoteDeliveryTokenExpiresAt(qint64 projectId,
                                                                   std::optional<qint64> expiresAtMs) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_projects SET remote_delivery_token_expires_at = ? WHERE id = ?"),
              {sqlOrNull(expiresAtMs), projectId});
  });
}

QFuture<int> PpProjectRepository::getRemotePickThumbMaxEdge(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    const auto row = projectColumns(c, projectId, QStringLiteral("remote_pick_thumb_max_edge AS e"));
    const qint64 edge = row ? parsedInteger(row->value(QStringLiteral("e"))).value_or(1280) : 1280;
    // Clamped while still 64 bits wide, so a huge stored number cannot wrap when narrowed to int.
    // A stored 300 gives 500, 5000 gives 4000, and the text "2000" passes unchanged.
    return int(std::clamp<qint64>(edge, 500, 4000));
  });
}

QFuture<void> PpProjectRepository::setRemotePickThumbMaxEdge(qint64 projectId, int edge) {
  const int clamped = std::clamp(edge, 500, 4000);
  return db_.runWrite([projectId, clamped](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_projects SET remote_pick_thumb_max_edge = ? WHERE id = ?"),
              {clamped, projectId});
  });
}

QFuture<std::optional<QString>> PpProjectRepository::getRemoteDeliveryRootPath(qint64 projectId) {
  // The return type is spelled out because the branches return nullopt and a QString, from which
  // no common type can be deduced.
  return db_.read([projectId](SqliteConnection& c) -> std::optional<QString> {
    const auto row = projectColumns(c, projectId, QStringLiteral("remote_delivery_root_path AS p"));
    if (!row) return std::nullopt;
    const QVariant v = row->value(QStringLiteral("p"));
    if (!v.isValid() || v.isNull() || v.toString().isEmpty()) return std::nullopt;
    return v.toString();
  });
}

QFuture<void> PpProjectRepository::setRemoteDeliveryRootPath(qint64 projectId, std::optional<QString> path) {
  return db_.runWrite([projectId, path](SqliteConnection& c) {
    // An empty text is stored as given, and the getter then reports it as none.
    c.execute(QStringLiteral("UPDATE pp_projects SET remote_delivery_root_path = ? WHERE id = ?"),
              {sqlOrNull(path), projectId});
  });
}

}  // namespace zv
