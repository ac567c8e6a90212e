// Outside tools (ImageMagick, exiftool, pngcheck) that check what the
// program wrote.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zv::testing_support {

// Standard output of `program`, trimmed; its exit code through `code` (-1
// when it did not end normally within a minute).
inline QString toolOutput(const QString& program, const QStringList& args, int* code = nullptr) {
  QProcess p;
  p.start(program, args);
  const bool finished = p.waitForFinished(60000);
  if (code) *code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace zv::testing_support
