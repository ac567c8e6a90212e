/*
 * Decides from the text of a path, without reading the disk, which files an import takes.
 * Extension sets are matched against the lower-case extension, while the skip rules clean the path
 * and test its segments for hidden and system names. The variants for a root and for a single file
 * only cut the path down before handing it to the same segment test.
 */
#include "utils/import_path_filter.h"

#include <QDir>
#include <QFileInfo>

namespace zv {

namespace {

// Names must be given in lower case and get their dot here, because lookups compare them exactly
// with what lowerExtension returns.
QStringList withDots(std::initializer_list<const char*> names) {
  QStringList out;
  for (const char* n : names) out << QLatin1Char('.') + QString::fromLatin1(n);
  return out;
}

}  // namespace

const QStringList& kJpegPngExtensions() {
  static const QStringList set = withDots({"jpg", "jpeg", "png"});
  return set;
}

const QStringList& kCameraRawExtensions() {
  static const QStringList set =
      withDots({"3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "cs1", "dc2", "dcr", "dcs", "dng", "drf",
                "erf", "fff", "iiq", "k25", "kdc", "mef", "mdc", "mfw", "mos", "mrw", "nef", "nrw", "orf", "pef",
                "ptx", "pxn", "r3d", "raf", "raw", "rdc", "rw2", "rwl", "sr2", "srf", "srw", "x3f"});
  return set;
}

const QStringList& kDropExtPortraitRetouch() {
  // Each set is built on first use, so joining the two others here doesn't depend on the order of
  // static initialization.
  static const QStringList set = kJpegPngExtensions() + kCameraRawExtensions();
  return set;
}

const QStringList& kDropExtSmartPick() { return kDropExtPortraitRetouch(); }
const QStringList& kDropExtOgp() { return kDropExtPortraitRetouch(); }

QString lowerExtension(const QString& path) {
  // Taking the file name first keeps a folder's dot out: "a.b/photo" has no extension, while
  // "x.tar.GZ" gives ".gz".
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool isCameraRawPath(const QString& path) { return kCameraRawExtensions().contains(lowerExtension(path)); }

QString normalizeImportPath(const QString& path) { return QDir::cleanPath(path); }

bool shouldSkipPathForUserFolderImport(const QString& path) {
  if (path.isEmpty()) return true;
  static const QStringList kSystemNames{QStringLiteral("thumbs.db"), QStringLiteral("desktop.ini"),
                                        QStringLiteral("__macosx"), QStringLiteral("$recycle.bin"),
                                        QStringLiteral("system volume information")};
  const QStringList segments = normalizeImportPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& segment : segments) {
    // cleanPath keeps leading ".." segments of a relative path, which the dot test below would
    // otherwise take for hidden names.
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) continue;
    if (segment.startsWith(QLatin1Char('.'))) return true;
    if (kSystemNames.contains(segment.toLower())) return true;
  }
  return false;
}

bool shouldSkipPathBelowRoot(const QString& root, const QString& path) {
  const QString base = normalizeImportPath(root);
  const QString full = normalizeImportPath(path);
  // The added slash keeps "/a/shoot2/x.jpg" from counting as below "/a/shoot". The root itself
  // fails this test too and is judged whole.
  if (base.isEmpty() || !full.startsWith(base + QLatin1Char('/'))) return shouldSkipPathForUserFolderImport(path);
  // With root "/a/.b", "/a/.b/c/1.jpg" is judged as "c/1.jpg" and kept, while "/a/.b/.c/1.jpg" is
  // skipped for ".c".
  return shouldSkipPathForUserFolderImport(full.mid(base.size() + 1));
}

bool shouldSkipFileByName(const QString& path) {
  const QString name = normalizeImportPath(path).section(QLatin1Char('/'), -1);
  return name.isEmpty() || shouldSkipPathForUserFolderImport(name);
}

}  // namespace zv
