/*
 * Sends SQLite its per-connection settings, either the lock wait alone or the full set with each
 * step timed.
 */
#include "data/database_pragmas.h"

#include <QDebug>
#include <QElapsedTimer>

#include "data/sqlite/sqlite_connection.h"

namespace zv {

void configureDatabaseConnection(SqliteConnection& db) { db.execute(QStringLiteral("PRAGMA busy_timeout = 10000")); }

void configureSqlitePragmas(SqliteConnection& db) {
  QElapsedTimer timer;
  timer.start();
  db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pragma foreign_keys %1ms").arg(timer.restart());

  // journal_mode answers with the mode now in force.
  const QString mode = db.queryValue(QStringLiteral("PRAGMA journal_mode = WAL")).toString();
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pragma journal_mode=WAL %1ms").arg(timer.restart());
  if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    qWarning().noquote() << QStringLiteral("[DB-OPEN] journal_mode 仍为 %1，未能切换到 WAL").arg(mode);
  }

  db.execute(QStringLiteral("PRAGMA busy_timeout = 10000"));
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pragma busy_timeout %1ms").arg(timer.restart());
  db.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
  qInfo().noquote() << QStringLiteral("[DB-OPEN] pragma synchronous %1ms").arg(timer.restart());
}

}  // namespace zv
