#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

// The data root: the folder that holds the application's own folder
// `zorvik_ai` (database in `zorvik_ai/db`, models, project roots, ...). It is
// the first candidate in which `zorvik_ai` can be created and written, and
// is remembered for the rest of the process. The remembered value is
// guarded by a lock, so any thread may call these functions.

inline constexpr char kAppDataFolderName[] = "zorvik_ai";
inline constexpr char kDatabaseFolderName[] = "db";
inline constexpr char kDatabaseFileName[] = "zorvik_ai.db";

// Where the candidate roots come from. Each function returns a folder path
// or throws (the error is logged and the candidate skipped). By default the
// documents and application-support folders of QStandardPaths.
struct AppDataRootSources {
  std::function<QString()> documents;
  std::function<QString()> applicationSupport;
};

// Tests point the sources at temporary folders; std::nullopt restores the
// defaults. The environment variables LOCALAPPDATA and APPDATA are read as
// they are at each call.
void setAppDataRootSourcesForTesting(std::optional<AppDataRootSources> sources);

// The application-support folder (throws FileSystemError when unknown).
QString applicationSupportDirectory();

// Removes redundant separators and "." / ".." segments and uses the
// platform's separators; "" stays "".
QString normaliseAppPath(const QString& path);

// The remembered data root, else chooses one (probing each candidate in
// order) and remembers it. Runs the probes on a worker thread. Fails with
// FileSystemError "无法创建应用数据目录：" + the failed candidates joined by
// "；" (or "无法创建应用数据目录" when there is no candidate).
QFuture<QString> getAppDocumentsPath();
// The same, on the calling thread (for worker threads only).
QString getAppDocumentsPathBlocking();

// The candidate roots, normalised, without empty entries or repeats: the
// remembered root, documents, application support, LOCALAPPDATA, APPDATA.
QStringList listAppDataRootCandidates();

// Remembers `folder` (normalised) as the data root unless it is empty.
void registerAppDocumentsRoot(const QString& folder);
// Remembers `<root>` when `dbPath` has the shape <root>/zorvik_ai/db/<file>.
void registerAppDocumentsRootFromDbPath(const QString& dbPath);
// Forgets the data root (data reset only).
void resetAppDocumentsPathCache();
std::optional<QString> rememberedAppDocumentsRoot();

// Creates the folder and its missing parents; throws FileSystemError.
void ensureAppDirectory(const QString& folder);

// Writes "1" to `folder/probeName` with a flush to disk and deletes it;
// false when either step fails.
bool probeFolderWritable(const QString& folder, const QString& probeName);

// Gives the owner write permission on this one path (the counterpart of
// clearing the Windows read-only attribute); never fails, not recursive.
void clearReadOnlyAttribute(const QString& path);

}  // namespace zv
