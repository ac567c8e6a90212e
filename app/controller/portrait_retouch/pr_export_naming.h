// Where each exported photo goes. Camera RAW photos are written as JPEG
// (".jpg"); others keep their name. Two photos of the same name (from
// different folders) never share an output: later ones get " (2)", " (3)"...
// before the extension, compared without letter case so the plan also holds
// on case-blind file systems. An output that would be one of the project's
// own photo files is refused, so an export into a source folder never
// overwrites an original.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zv {

struct PrExportTarget {
  QString outputPath;  // in the output folder
  bool refused = false;  // the output would replace a source photo
};

// One target per input, in input order. `protectedPaths` are every photo
// file of the project (the inputs are protected too).
QList<PrExportTarget> planPrExportTargets(const QString& outputFolder, const QStringList& inputPaths,
                                          const QStringList& protectedPaths);

// The partial file a render writes first; renamed onto the target once
// complete, so no output is ever cut off. Hidden, same folder and extension.
QString prExportPartialPath(const QString& outputPath);

}  // namespace zv
