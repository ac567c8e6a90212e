#include "data/sqlite/sqlite_error.h"

#include <sqlite3.h>

namespace zv {

SqliteError::SqliteError(int code, int extendedCode, const QString& sqliteMessage)
    : DataError(sqliteMessage + QStringLiteral(" (code %1)").arg(extendedCode)),
      code_(code),
      extended_code_(extendedCode) {}

SqliteError SqliteError::fromConnection(sqlite3* db, int rc) {
  if (db == nullptr) return SqliteError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
  const int extended = sqlite3_extended_errcode(db);
  // The connection may hold no error for some calls (e.g. a failed step whose
  // error was already reset); fall back to the call's own code.
  if (extended == SQLITE_OK) return SqliteError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
  return SqliteError(extended & 0xff, extended, QString::fromUtf8(sqlite3_errmsg(db)));
}

bool SqliteError::isCorruption() const { return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB; }

}  // namespace zv
