#pragma once

#include <QString>

#include <functional>

namespace zv {

class SqliteConnection;

// The projects table of one kind, as the folder check reads it: every row
// has an id, a name and a stored path (possibly empty).
struct ProjectFolderRows {
  // A table name from the caller's own constants (checked as an identifier).
  QString table;
  // The folder a row also keeps files in besides its stored path (its
  // name-based or resolved data folder); an empty result claims nothing.
  // None: the stored path alone.
  std::function<QString(qint64 id, const QString& name, const QString& storedPath)> claimedFolder;
};

// Whether a row of `rows.table` other than `exceptId` keeps its files in
// `folder`: its stored path or its claimed folder. Names are not unique and
// two names can clean to one folder name, so a folder is deleted or
// replaced only when this is false. Paths compare in their canonical form
// (links and ".." resolved), so neither can hide a match.
bool folderUsedByAnotherProject(SqliteConnection& c, const ProjectFolderRows& rows, const QString& folder,
                                qint64 exceptId);

}  // namespace zv
