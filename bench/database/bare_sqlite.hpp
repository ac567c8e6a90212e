// What the database benchmarks share: the application's schema in a fresh
// file, bare SQLite opened as the application opens its file, and wall and
// processor time read together (the disk and other work on a shared machine
// disturb wall time, so processor time is given beside it).
#pragma once

#include <sqlite3.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"

namespace zv::bench {

struct Times {
  double wall = 0;
  double cpu = 0;
};

// User and system time of all the process's threads, in seconds.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and processor time since it was made.
class Stopwatch {
 public:
  Stopwatch() : cpu_(cpuSeconds()) { wall_.start(); }
  Times read() const { return {wall_.nsecsElapsed() / 1e9, cpuSeconds() - cpu_}; }

 private:
  QElapsedTimer wall_;
  double cpu_;
};

// A bare call's result code other than [expected] ends the program with SQLite's message.
inline void check(sqlite3* db, int rc, int expected = SQLITE_OK) {
  if (rc == expected) return;
  std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  std::abort();
}

// [path] opened bare with the application's pragmas; the caller closes it.
inline sqlite3* openBare(const QString& path) {
  sqlite3* db = nullptr;
  check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
  for (const char* pragma : {"PRAGMA busy_timeout = 10000", "PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL",
                             "PRAGMA synchronous = NORMAL"}) {
    check(db, sqlite3_exec(db, pragma, nullptr, nullptr, nullptr));
  }
  return db;
}

// A fresh database file [name] in [dir] at the application's schema, with
// one project (id 1) in [prefix]_projects and [photos] photos of it in
// [prefix]_images, the n-th (from 1) at photoPath(n); left closed.
inline QString makeProjectDatabase(const QTemporaryDir& dir, const QString& name, const QString& prefix, int photos,
                                   const std::function<QString(int)>& photoPath) {
  const QString path = dir.filePath(name);
  AppDatabase db({.databasePath = path, .appVersion = QStringLiteral("bench")});
  db.runWrite([&](SqliteConnection& c) {
      c.transaction([&] {
        c.execute(QStringLiteral("INSERT INTO %1_projects (name, path, created_at, updated_at) VALUES ('p', '/p', 0, 0)")
                      .arg(prefix));
        for (int i = 1; i <= photos; ++i) {
          c.execute(QStringLiteral("INSERT INTO %1_images (project_id, path, created_at) VALUES (1, ?, 0)").arg(prefix),
                    {photoPath(i)});
        }
      });
    }).waitForFinished();
  return path;
}

// The bare runs' and the application's runs' times summed over rounds whose
// order alternates, so that load on the shared machine and a warm page cache
// hit both alike.
struct AlternatingRounds {
  Times bare, app;
  int rounds = 0;

  // Runs both, the bare one first in every other round, and adds their
  // times; this round's (bare, application).
  std::pair<Times, Times> run(const std::function<Times()>& bareRun, const std::function<Times()>& appRun) {
    Times b, a;
    if (rounds++ % 2 == 0) {
      b = bareRun();
      a = appRun();
    } else {
      a = appRun();
      b = bareRun();
    }
    bare.wall += b.wall;
    bare.cpu += b.cpu;
    app.wall += a.wall;
    app.cpu += a.cpu;
    return {b, a};
  }
};

}  // namespace zv::bench
