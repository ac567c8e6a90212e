#pragma once

#include <QString>

namespace zv {

// Makes sure the database folder and files can be written before the
// database is opened. Timings go to the console as "[DB-OPEN] pathGuard..."
// lines.
class DatabasePathGuard {
 public:
  // Creates the folder of `dbPath`; when the folder probe or the file check
  // fails, clears the read-only state of the folder and of the database,
  // -wal and -shm files and probes the folder again. Throws StateError with
  // DatabaseReadonlyHint::dirNotWritableMessage(folder) when it stays
  // unwritable, FileSystemError when the folder cannot be created.
  static void ensureWritable(const QString& dbPath);

  // Folder probe, then (only when it passes) the file check.
  static bool isWritable(const QString& folder, const QString& dbPath);
  // Probe with ".zorvik_write_probe".
  static bool probeDirWritable(const QString& folder);
  // Opens each existing file of the database (main, -wal, -shm) for
  // appending and closes it; false at the first that fails.
  static bool dbFilesAllowWrite(const QString& dbPath);
};

}  // namespace zv
