// Writes one file of an export on a worker thread: the folders below the
// export folder are made as needed, every path is kept inside the export
// folder, and the file appears whole or not at all (written beside its
// target, then renamed), so a failure or a quit mid-copy never leaves half a
// photo behind.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

namespace zv {

struct ExportFileJob {
  enum class Existing {
    replace,  // an existing file of the name is overwritten
    keep,     // an existing file stays and nothing is written
    rename,   // the new file gets "_" + milliseconds since the epoch before its extension
  };
  QString root;          // the export folder
  QStringList folders;   // below root, outermost first; empty parts are skipped
  QString fileName;
  QString source;        // copied when `bytes` is empty
  QByteArray bytes;      // the file's content, when it was made in memory
  Existing existing = Existing::replace;
};

enum class ExportFileOutcome {
  written,
  sourceMissing,  // nothing to copy: the source file is gone
  keptExisting,   // Existing::keep found the file there already
};

// Runs the job on the export worker. Fails with FileSystemError naming the
// file that could not be written (or the folder that could not be made);
// a path that would leave `root` fails the same way.
QFuture<ExportFileOutcome> writeExportFile(ExportFileJob job);

// Makes `root` and the folders below it on the export worker; fails with
// FileSystemError naming the folder.
QFuture<void> makeExportFolder(QString root, QStringList folders);

// The same work on the calling thread (the worker's body; tests use it).
ExportFileOutcome writeExportFileNow(const ExportFileJob& job);

}  // namespace zv
