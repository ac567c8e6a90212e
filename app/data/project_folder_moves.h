#pragma once

#include <QString>

#include "utils/app_paths.h"

namespace zv {

class SqliteConnection;

// A kind of project whose rows keep an id, a name and a stored folder under
// the kind's projects root (`<prefix>_<id>`, or the cleaned name of older
// projects). A folder is deleted, replaced or moved onto only while no other
// row of the table keeps its files there (names are not unique); every step
// runs inside the caller's database call.
struct ProjectFolderKind {
  ProjectKind kind;
  // The table, from the caller's own constants.
  QString table;
  // The sub-folders a fresh project folder gets.
  void (*ensureSubdirs)(const QString& folder) = nullptr;

  QString resolve(qint64 id, const QString& name) const { return AppPaths::resolveProjectPath(kind, id, name); }
  bool takenByAnother(SqliteConnection& db, const QString& folder, qint64 exceptId) const;
  void deleteIfFree(SqliteConnection& db, const QString& folder, qint64 exceptId) const;

  // Creation before the row exists: the root, and a free leftover folder of
  // that name removed.
  void prepareCreation(SqliteConnection& db, const QString& name) const;
  // The fresh, empty `<prefix>_<id>` folder with its sub-folders; refused
  // (FileSystemError) while another row keeps its files there.
  QString freshIdFolder(SqliteConnection& db, qint64 id) const;
  // The folder after a rename: an id folder stays, a name folder follows the
  // name (moved, or created when it had gone). FileSystemError when the
  // target is another row's or the move fails.
  QString folderAfterRename(SqliteConnection& db, qint64 id, const QString& currentPath,
                            const QString& newName) const;
  // The stored folder, the id folder and the name folder, each when free.
  void deleteFolders(SqliteConnection& db, qint64 id, const QString& storedPath, const QString& name) const;
};

}  // namespace zv
