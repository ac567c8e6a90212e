/*
 * Plans where each exported photo is written and builds the temporary name used beside it. The
 * planner first collects the identities of the source files, then walks the inputs in order, finds
 * a free name for each and marks it refused if it lands on a source. It looks at the disk to
 * resolve links but creates nothing there.
 */
#include "controller/portrait_retouch/pr_export_naming.h"

#include "utils/import_path_filter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace zv {

namespace {

// The file the path names, links resolved, for comparing identities; the
// cleaned absolute path when it does not exist.
QString identity(const QString& path) {
  // canonicalFilePath is empty for a file that does not exist, as with an output not yet written,
  // so the fallback keeps such paths comparable.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString baseOutputName(const QString& inputPath) {
  const QFileInfo info(inputPath);
  if (!isCameraRawPath(inputPath)) return info.fileName();
  return info.completeBaseName() + QStringLiteral(".jpg");
}

// Only the last suffix is split off: "x.y.jpg" with 2 gives "x.y (2).jpg".
QString numbered(const QString& name, int n) {
  const QFileInfo info(name);
  const QString suffix = info.suffix();
  const QString stem = suffix.isEmpty() ? name : info.completeBaseName();
  const QString out = stem + QStringLiteral(" (%1)").arg(n);
  return suffix.isEmpty() ? out : out + QLatin1Char('.') + suffix;
}

}  // namespace

QList<PrExportTarget> planPrExportTargets(const QString& outputFolder, const QStringList& inputPaths,
                                          const QStringList& protectedPaths) {
  QSet<QString> sources;
  for (const QString& p : protectedPaths) sources.insert(identity(p));
  for (const QString& p : inputPaths) sources.insert(identity(p));

  const QDir folder(outputFolder);
  QSet<QString> taken;
  QList<PrExportTarget> out;
  out.reserve(inputPaths.size());
  for (const QString& input : inputPaths) {
    const QString base = baseOutputName(input);
    QString name = base;
    // Each try numbers the base name again, so the third photo becomes "a (3).jpg" and not "a (2)
    // (3).jpg".
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n) name = numbered(base, n);
    taken.insert(name.toCaseFolded());
    PrExportTarget t;
    t.outputPath = folder.filePath(name);
    // A refused target keeps its name in `taken`, so later photos are numbered past it.
    t.refused = sources.contains(identity(t.outputPath));
    out.append(t);
  }
  return out;
}

QString prExportPartialPath(const QString& outputPath) {
  const QFileInfo info(outputPath);
  const QString suffix = info.suffix();
  QString name = QLatin1Char('.') + (suffix.isEmpty() ? info.fileName() : info.completeBaseName()) +
                 QStringLiteral(".partial");
  if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
  return info.dir().filePath(name);
}

}  // namespace zv
