/*
 * Checks by trying, not by reading permission bits, whether the database can be written. The usual
 * case takes one probe and returns; only a failed probe leads to the repair of read-only
 * attributes and a second probe, whose failure is thrown.
 */
#include "data/database_path_guard.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "utils/data_errors.h"
#include "data/database_readonly_hint.h"
#include "utils/app_documents_path.h"

namespace zv {

namespace {

QString okText(bool ok) { return ok ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

void DatabasePathGuard::ensureWritable(const QString& dbPath) {
  const QString folder = QFileInfo(dbPath).path();
  // Two clocks run side by side: `step` is restarted for each log line, `total` runs through.
  QElapsedTimer total;
  total.start();
  QElapsedTimer step;
  step.start();

  // Must come before the probe, which needs an existing folder to write into.
  ensureAppDirectory(folder);
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pathGuard.mkdir %1ms").arg(step.restart());

  const bool ok = isWritable(folder, dbPath);
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pathGuard.probe ok=%1 %2ms").arg(okText(ok)).arg(step.restart());
  if (ok) {
    qInfo().noquote() << QStringLiteral("[DB-OPEN] pathGuard 快路径 total %1ms").arg(total.elapsed());
    return;
  }

  clearReadOnlyAttribute(folder);
  // SQLite writes to the companions as well as the main file, so one read-only -wal is enough to
  // need repair. Files that do not exist are skipped.
  for (const QString& file : {dbPath, dbPath + QStringLiteral("-wal"), dbPath + QStringLiteral("-shm")}) {
    if (QFileInfo::exists(file)) clearReadOnlyAttribute(file);
  }
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pathGuard.repair %1ms").arg(step.restart());

  const bool reprobe = probeDirWritable(folder);
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pathGuard.reprobe ok=%1 %2ms, total %3ms")
                           .arg(okText(reprobe))
                           .arg(step.restart())
                           .arg(total.elapsed());
  if (!reprobe) throw StateError(DatabaseReadonlyHint::dirNotWritableMessage(folder));
}

bool DatabasePathGuard::isWritable(const QString& folder, const QString& dbPath) {
  // The order matters: when the folder probe fails, the files are not opened at all.
  return probeDirWritable(folder) && dbFilesAllowWrite(dbPath);
}

bool DatabasePathGuard::probeDirWritable(const QString& folder) {
  return probeFolderWritable(folder, QStringLiteral(".zorvik_write_probe"));
}

bool DatabasePathGuard::dbFilesAllowWrite(const QString& dbPath) {
  for (const QString& path : {dbPath, dbPath + QStringLiteral("-wal"), dbPath + QStringLiteral("-shm")}) {
    // Opening for appending would create a missing file, so absent ones are skipped. A new
    // database with no files yet therefore passes.
    if (!QFileInfo::exists(path)) continue;
    QFile file(path);
    // Append mode asks for write access without truncating, so the content of the database stays
    // untouched.
    if (!file.open(QIODevice::Append)) return false;
    file.close();
  }
  return true;
}

}  // namespace zv
