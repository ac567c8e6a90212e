/*
 * Decides which database file the application uses and remembers the answer. An existing file
 * under one of the candidate roots wins; otherwise a path under the documents root is tried and
 * checked for writing, with the application-support folder as the fallback. Each step logs its
 * duration.
 */
#include "data/database_location.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "data/database_path_guard.h"
#include "utils/app_documents_path.h"

namespace zv {

QString DatabaseLocation::resolve() {
  if (resolved_) {
    qInfo().noquote() << QStringLiteral("[DB-OPEN] resolvePath 命中缓存");
    return *resolved_;
  }
  QElapsedTimer timer;
  timer.start();
  // The result is stored only when the search returns. If it throws, nothing is remembered and the
  // next call searches again.
  resolved_ = resolveWithoutCache();
  qInfo().noquote() << QStringLiteral("[DB-OPEN] resolvePath 探测完成 %1ms").arg(timer.elapsed());
  return *resolved_;
}

QString DatabaseLocation::databasePathUnder(const QString& root) {
  return normaliseAppPath(QDir(root).filePath(QStringLiteral("%1/%2/%3").arg(
      QLatin1String(kAppDataFolderName), QLatin1String(kDatabaseFolderName), QLatin1String(kDatabaseFileName))));
}

QString DatabaseLocation::resolveWithoutCache() {
  // Comes before any new path is considered, so that data already present is reused and no second,
  // empty database is started elsewhere. The writability guard is not run on this path.
  if (auto existing = findExistingDatabasePath()) return *existing;
  try {
    const QString path = databasePathUnder(getAppDocumentsPathBlocking());
    ensureAppDirectory(QFileInfo(path).path());
    // Throws when the folder stays unwritable, which leads into the fallback below; without this
    // check the path would be accepted here and fail only at the open.
    DatabasePathGuard::ensureWritable(path);
    return path;
  } catch (const std::exception&) {
    // Any failure here falls back to the application-support folder; the
    // open runs the guard again on it.
    const QString folder = normaliseAppPath(QDir(applicationSupportDirectory())
                                                .filePath(QStringLiteral("%1/%2").arg(
                                                    QLatin1String(kAppDataFolderName), QLatin1String(kDatabaseFolderName))));
    // Runs inside the handler, so an exception from here reaches the caller: there is no further
    // fallback.
    ensureAppDirectory(folder);
    return normaliseAppPath(QDir(folder).filePath(QLatin1String(kDatabaseFileName)));
  }
}

std::optional<QString> DatabaseLocation::findExistingDatabasePath() {
  QElapsedTimer timer;
  timer.start();
  const QStringList candidates = listAppDataRootCandidates();
  qInfo().noquote() << QStringLiteral("[DB-OPEN] listRootCandidates %1ms count=%2")
                           .arg(timer.restart())
                           .arg(candidates.size());
  // The order of the candidates decides: with databases under the second and third root, the
  // second is returned and the third is not looked at.
  for (const QString& candidate : candidates) {
    const QString path = databasePathUnder(candidate);
    const bool exists = QFileInfo::exists(path);
    // restart() returns the elapsed time and begins anew, so each log line shows the time of its
    // own step and not a running total.
    qInfo().noquote() << QStringLiteral("[DB-OPEN] exists? %1 %2ms → %3")
                             .arg(exists ? QStringLiteral("true") : QStringLiteral("false"))
                             .arg(timer.restart())
                             .arg(path);
    if (exists) {
      ensureAppDirectory(QFileInfo(path).path());
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace zv
