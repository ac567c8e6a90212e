/*
 * Derives the paths a reset may touch, and inspects, lists and deletes them without following
 * links. The builders compute names from the roots without checking that anything exists there.
 * The checks and the deletion rest on symlink_status, which describes a link itself rather than
 * its target, and use error_code overloads so that file-system failures come back as values.
 */
#include "service/app_data_reset_paths.h"

#include "utils/app_documents_path.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace zv {

namespace fs = std::filesystem;

namespace {

fs::path toFs(const QString& path) { return fs::path(path.toStdU16String()); }
QString fromFs(const fs::path& path) { return QString::fromStdU16String(path.generic_u16string()); }

void addUnique(QStringList& list, const QString& path) {
  // Normalising before the comparison lets two spellings of one path count as a repeat; the first
  // position is kept.
  const QString normalised = normaliseAppPath(path);
  if (!normalised.isEmpty() && !list.contains(normalised)) list << normalised;
}

}  // namespace

QStringList dataFoldersOfRoots(const QStringList& roots) {
  QStringList folders;
  for (const QString& root : roots) {
    // A blank root would make QDir stand for the current directory and yield a path under it.
    if (root.trimmed().isEmpty()) continue;
    addUnique(folders, QDir(root).filePath(QString::fromLatin1(kAppDataFolderName)));
  }
  return folders;
}

QStringList storageFilesOfRoots(const QStringList& roots) {
  QStringList files;
  for (const QString& root : roots) {
    if (root.trimmed().isEmpty()) continue;
    const QString inner = QDir(root).filePath(QString::fromLatin1(kAppDataFolderName));
    for (const char* suffix : {"gs", "bak"}) {
      const QString name = QStringLiteral("zorvik_ai_storage.") + QLatin1String(suffix);
      addUnique(files, QDir(root).filePath(name));
      addUnique(files, QDir(inner).filePath(name));
    }
  }
  return files;
}

QStringList listEntriesNoFollow(const QString& folder) {
  QStringList entries;
  if (!isRealFolder(folder)) return entries;
  std::error_code ec;
  // The iterator does not enter linked folders unless asked to.
  fs::recursive_directory_iterator it(toFs(folder), fs::directory_options::skip_permission_denied, ec);
  // An error in the constructor or in increment ends the walk, and the entries gathered so far are
  // returned.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    entries << QDir::toNativeSeparators(fromFs(it->path()));
  }
  return entries;
}

bool storageFileReachableWithoutLink(const QString& path) {
  const QString parent = QFileInfo(path).absolutePath();
  // docs/zorvik_ai_storage.gs passes because its parent is not named as the data folder; a file
  // whose parent has that name passes when the parent is a real folder.
  if (QFileInfo(parent).fileName() != QLatin1String(kAppDataFolderName)) return true;
  return isRealFolder(parent);
}

bool pathExistsNoFollow(const QString& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(toFs(path), ec));
}

bool isRealFolder(const QString& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(toFs(path), ec));
}

std::optional<QString> deletePathNoFollow(const QString& path) {
  std::error_code ec;
  const fs::path p = toFs(path);
  // A link to a folder is not a directory by this status, so it reaches fs::remove, which unlinks
  // it.
  const fs::file_status status = fs::symlink_status(p, ec);
  if (ec || !fs::exists(status)) return std::nullopt;
  // remove_all unlinks links inside the tree instead of entering them.
  if (fs::is_directory(status)) {
    fs::remove_all(p, ec);
  } else {
    fs::remove(p, ec);
  }
  if (ec) return QString::fromStdString(ec.message());
  return std::nullopt;
}

}  // namespace zv
