/*
 * Answers whether another row holds a folder by resolving the wanted path once and comparing it
 * with the resolved stored and claimed paths of the other rows, stopping at the first match.
 */
#include "data/project_folder_use.h"

#include "data/sqlite/sqlite_connection.h"
#include "utils/export_name.h"

namespace zv {

bool folderUsedByAnotherProject(SqliteConnection& c, const ProjectFolderRows& rows, const QString& folder,
                                qint64 exceptId) {
  if (folder.isEmpty()) return false;
  const QString wanted = resolvedPath(folder);
  // A table name cannot be bound like the id, so it is checked as an identifier before it goes
  // into the SQL text.
  const QString sql = QStringLiteral("SELECT id, name, path FROM %1 WHERE id != ?")
                          .arg(SqliteConnection::checkedIdentifier(rows.table));
  for (const QVariantMap& row : c.query(sql, {exceptId})) {
    const QString stored = row.value(QStringLiteral("path")).toString();
    if (!stored.isEmpty() && resolvedPath(stored) == wanted) return true;
    if (!rows.claimedFolder) continue;
    const QString claimed = rows.claimedFolder(row.value(QStringLiteral("id")).toLongLong(),
                                               row.value(QStringLiteral("name")).toString(), stored);
    if (!claimed.isEmpty() && resolvedPath(claimed) == wanted) return true;
  }
  return false;
}

}  // namespace zv
