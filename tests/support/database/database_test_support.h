#pragma once

// Test helpers for the database layer: file fixtures and a scope in which
// the superuser is held to file permissions like any other user.

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "data/sqlite/sqlite_connection.h"

namespace zv::testing {

// Drops the capabilities that let root ignore permissions (DAC override and
// owner override) from this thread's effective set; threads started inside
// the scope inherit it. Does nothing for other users.
class ScopedFilePermissionsEnforced {
 public:
  ScopedFilePermissionsEnforced() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    }
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ScopedFilePermissionsEnforced() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  ScopedFilePermissionsEnforced(const ScopedFilePermissionsEnforced&) = delete;
  ScopedFilePermissionsEnforced& operator=(const ScopedFilePermissionsEnforced&) = delete;

  // Whether permissions now bind this process (always for non-root users).
  bool enforced() const { return ::geteuid() != 0 || active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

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
