#pragma once

// Test helpers for the database layer: file fixtures, and the scope of
// file_permissions_enforced.h.

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QString>

#include "data/sqlite/sqlite_connection.h"
#include "file_permissions_enforced.h"

namespace zv::testing {

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A database file with one table and `user_version` set.
inline void makeDatabaseAtVersion(const QString& path, int version, const QString& marker = QStringLiteral("m")) {
  QDir().mkpath(QFileInfo(path).path());
  SqliteConnection db(path, SqliteConnection::OpenMode::ReadWriteCreate);
  db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS marker (text TEXT)"));
  db.execute(QStringLiteral("INSERT INTO marker VALUES (?)"), {marker});
  db.setUserVersion(version);
}

inline QString markerOf(const QString& path) {
  SqliteConnection db(path, SqliteConnection::OpenMode::ReadOnly);
  return db.queryValue(QStringLiteral("SELECT group_concat(text) FROM marker")).toString();
}

// Waits for `future` and returns the exception it ended with, or nullptr.
template <typename T>
std::exception_ptr failureOf(QFuture<T> future) {
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace zv::testing
