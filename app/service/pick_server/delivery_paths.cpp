/*
 * Decides what a path given relative to a delivery root may reach, and lists folders.
 * inspectDeliveryTarget first has resolveDeliveryPath judge the text alone, then puts each segment
 * through the import filter, and only then follows links on disk and compares canonical paths.
 * listDeliveryFolder knows no root, so its caller must have checked the folder before.
 */
#include "service/pick_server/delivery_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "utils/import_path_filter.h"

namespace zv {

namespace {

// canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path then
// stands in, with its links unresolved.
QString canonicalOrClean(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

bool isSameOrInside(const QString& root, const QString& path) {
  if (path == root) return true;
  // The closing slash keeps "/data/outside" from counting as inside "/data/out". Both paths must
  // be in the same form, cleaned or canonical.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return path.startsWith(prefix);
}

}  // namespace

QStringList deliveryRelSegments(const QString& rel) {
  static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
  // Empty parts are kept: "a//b" gives "a", "" and "b".
  return rel.split(kSeparators);
}

std::optional<QString> resolveDeliveryPath(const QString& root, const QString& rel) {
  const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
  // A lone "/" means the root itself; other paths with a leading slash are refused.
  if (rel.isEmpty() || rel == QLatin1String("/")) return cleanRoot;
  if (rel.startsWith(QLatin1Char('/')) || rel.startsWith(QLatin1Char('\\')) || rel.contains(QChar(0))) {
    return std::nullopt;
  }
  const QStringList segments = deliveryRelSegments(rel);
  static const QRegularExpression kDrive(QStringLiteral("^[A-Za-z]:"));
  if (kDrive.match(segments.first()).hasMatch()) return std::nullopt;
  // Only a whole ".." segment is refused: "a..b" passes, while "a/../b" does not, although it
  // would stay inside.
  for (const QString& s : segments) {
    if (s == QLatin1String("..")) return std::nullopt;
  }
  const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + segments.join(QLatin1Char('/')));
  if (!isSameOrInside(cleanRoot, joined)) return std::nullopt;
  return joined;
}

bool isRefusedDeliveryRoot(const QString& path) {
  if (path.trimmed().isEmpty()) return true;
  // Links are resolved first, so a link to /etc is judged as /etc.
  const QString p = canonicalOrClean(path);
  if (p == QLatin1String("/")) return true;
  const QString home = canonicalOrClean(QDir::homePath());
  // The arguments are turned round on purpose: a folder below home is accepted, one that contains
  // home is not.
  if (isSameOrInside(p, home)) return true;  // home itself or an ancestor of it
  static const char* const kSystem[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                        "/proc", "/root", "/run", "/sbin", "/sys", "/usr", "/var", "/snap"};
  for (const char* s : kSystem) {
    if (isSameOrInside(QString::fromLatin1(s), p)) return true;
  }
  return false;
}

DeliveryTarget inspectDeliveryTarget(const QString& root, const QString& rel) {
  DeliveryTarget out;
  const std::optional<QString> lexical = resolveDeliveryPath(root, rel);
  if (!lexical) {
    out.kind = DeliveryTarget::kBadPath;
    return out;
  }
  for (const QString& s : deliveryRelSegments(rel)) {
    // Returns the default kNotFound, so a filtered entry looks the same as one that does not
    // exist.
    if (!s.isEmpty() && s != QLatin1String(".") && shouldSkipPathForUserFolderImport(s)) return out;
  }
  const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
  const QFileInfo info(*lexical);
  if (canonicalRoot.isEmpty() || !info.exists()) return out;
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) return out;
  // The text check cannot see links; a link below the root that points elsewhere is caught here.
  if (!isSameOrInside(canonicalRoot, canonical)) {
    out.kind = DeliveryTarget::kBadPath;
    return out;
  }
  out.path = canonical;
  // Something that is neither folder nor file, such as a socket, stays kNotFound.
  if (info.isDir()) {
    out.kind = DeliveryTarget::kFolder;
  } else if (info.isFile()) {
    out.kind = DeliveryTarget::kFile;
    out.size = info.size();
  }
  return out;
}

QList<DeliveryEntry> listDeliveryFolder(const QString& folder) {
  QList<DeliveryEntry> entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink() || shouldSkipPathForUserFolderImport(info.fileName())) continue;
    if (!info.isDir() && !info.isFile()) continue;
    entries.push_back({info.fileName(), info.isDir(), info.isDir() ? 0 : info.size(),
                       info.lastModified().toMSecsSinceEpoch()});
  }
  // Names that differ only in case compare equal, and std::sort leaves their order open.
  std::sort(entries.begin(), entries.end(), [](const DeliveryEntry& a, const DeliveryEntry& b) {
    if (a.isDir != b.isDir) return a.isDir;
    return a.name.toLower().compare(b.name.toLower(), Qt::CaseSensitive) < 0;
  });
  return entries;
}

}  // namespace zv
