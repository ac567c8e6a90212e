#pragma once

#include <QString>

#include <exception>

namespace zv {

// User texts and tests for a database that cannot be written.
class DatabaseReadonlyHint {
 public:
  // "数据库目录不可写：" + dir + advice on the folder's rights and the disk.
  static QString dirNotWritableMessage(const QString& dir);
};

// Whether an error text reports a read-only database (case ignored):
// "readonly database", "read only database", "read-only database",
// "code 776" or "sqlite_error: 776" (SQLITE_READONLY_ROLLBACK).
bool isReadonlyDatabaseError(const QString& text);

// isReadonlyDatabaseError of the error's trimmed text form.
bool isReadonlyDatabaseFailure(const std::exception& error);

}  // namespace zv
