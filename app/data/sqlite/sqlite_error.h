#pragma once

#include "utils/data_errors.h"

struct sqlite3;

namespace zv {

// An error reported by SQLite. The message is SQLite's own text followed by
// " (code N)" with the extended result code, e.g.
// "attempt to write a readonly database (code 8)".
class SqliteError : public DataError {
 public:
  SqliteError(int code, int extendedCode, const QString& sqliteMessage);

  // Builds the error from the connection's last failure; `rc` is the result
  // code of the failed call (used when the connection has none to give).
  static SqliteError fromConnection(sqlite3* db, int rc);

  int code() const { return code_; }
  int extendedCode() const { return extended_code_; }
  // SQLITE_CORRUPT or SQLITE_NOTADB: the file is damaged or no database.
  bool isCorruption() const;

  void raise() const override { throw *this; }
  SqliteError* clone() const override { return new SqliteError(*this); }

 private:
  int code_;
  int extended_code_;
};

}  // namespace zv
