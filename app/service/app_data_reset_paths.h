// What a full data reset may delete: the `zorvik_ai` data folders and the
// storage files the program derives from its own candidate roots, and the
// deletion itself, which never follows a link out of those paths.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// `<root>/zorvik_ai` for each root, normalised, in order, without repeats.
QStringList dataFoldersOfRoots(const QStringList& roots);

// `zorvik_ai_storage.gs` then `.bak`, each directly in the root and then in
// its `zorvik_ai` folder, for each root in order; normalised, no repeats.
QStringList storageFilesOfRoots(const QStringList& roots);

// False for a storage file inside a `zorvik_ai` folder that is a link: the
// file would lie outside the data roots.
bool storageFileReachableWithoutLink(const QString& path);

// Every path below `folder` at every depth, a folder's content before the
// folder is not guaranteed (callers sort). Links are listed, never entered;
// a link `folder` itself lists nothing. Unreadable parts are left out.
QStringList listEntriesNoFollow(const QString& folder);

// True when something (a link counts, even a dangling one) is at `path`.
bool pathExistsNoFollow(const QString& path);
// True for a real folder; a link to a folder is not one.
bool isRealFolder(const QString& path);

// Deletes what is at `path`: a file or link is unlinked (a link's target is
// left alone), a folder is deleted with its content, links inside it
// unlinked. Nothing there is success. Returns the error text on failure.
std::optional<QString> deletePathNoFollow(const QString& path);

}  // namespace zv
