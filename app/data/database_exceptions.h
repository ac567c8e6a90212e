#pragma once

#include <QString>

#include "utils/data_errors.h"

namespace zv {

// The database file was written by a newer application: its user version is
// above what this application supports. message() is summary() followed by
// advice; the start-up shows summary() in its dialog.
class DatabaseIncompatibleException : public DataError {
 public:
  DatabaseIncompatibleException(int dbVersion, QString appVersion, int maxSupported);

  int dbVersion() const { return db_version_; }
  const QString& appVersion() const { return app_version_; }
  int maxSupported() const { return max_supported_; }
  QString summary() const;

  void raise() const override { throw *this; }
  DatabaseIncompatibleException* clone() const override { return new DatabaseIncompatibleException(*this); }

 private:
  int db_version_;
  QString app_version_;
  int max_supported_;
};

// The database folder or files cannot be written (read-only folder, files
// not present locally, missing rights). `path` is the database file path.
class DatabaseReadonlyException : public DataError {
 public:
  explicit DatabaseReadonlyException(QString path);

  const QString& path() const { return path_; }
  QString summary() const;

  void raise() const override { throw *this; }
  DatabaseReadonlyException* clone() const override { return new DatabaseReadonlyException(*this); }

 private:
  QString path_;
};

// The database file is damaged or is no SQLite database. The file is left
// as it is; the message names the path and SQLite's finding.
class DatabaseCorruptException : public DataError {
 public:
  DatabaseCorruptException(QString path, const QString& detail);

  const QString& path() const { return path_; }

  void raise() const override { throw *this; }
  DatabaseCorruptException* clone() const override { return new DatabaseCorruptException(*this); }

 private:
  QString path_;
};

}  // namespace zv
