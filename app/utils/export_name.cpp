/*
 * Turns user-given names into file or folder names that do not clash, and decides whether a path
 * stays inside a root. Cleaning works on text alone, uniqueness lives in the caller's set, and
 * only the path functions ask the disk.
 */
#include "utils/export_name.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace zv {

QString sanitizeExportName(const QString& name, const QString& fallback) {
  static const QString kReserved = QStringLiteral("<>:\"/\\|?*");
  QString s;
  s.reserve(name.size());
  // Tabs and line feeds are left alone here, because the next step folds a whole run of white
  // space into one "_".
  for (QChar c : name) s += (kReserved.contains(c) || (c.unicode() < 0x20 && !c.isSpace())) ? QLatin1Char('_') : c;
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  s.replace(kSpaces, QStringLiteral("_"));
  s = s.trimmed();
  if (s.isEmpty()) s = fallback;
  if (s.startsWith(QLatin1Char('.'))) s[0] = QLatin1Char('_');
  // For ".." the line above gives "_." and this loop then gives "__".
  for (qsizetype i = s.size() - 1; i >= 0 && s[i] == QLatin1Char('.'); --i) s[i] = QLatin1Char('_');
  return s;
}

QString uniqueExportName(const QString& name, QSet<QString>& used) {
  QString candidate = name;
  for (int n = 2; used.contains(candidate); ++n) candidate = name + QLatin1Char('_') + QString::number(n);
  used.insert(candidate);
  return candidate;
}

// The canonical form of the longest existing ancestor, with the rest of the
// cleaned path appended.
QString resolvedPath(const QString& path) {
  QString clean = QDir::cleanPath(QDir(path).absolutePath());
  QString head = clean;
  QString tail;
  while (!head.isEmpty() && !QFileInfo::exists(head)) {
    const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
    if (cut <= 0) return clean;
    // With only /a on disk, /a/b/c.jpg moves "/c.jpg" and then "/b" into tail, which leaves head
    // at /a.
    tail = head.mid(cut) + tail;
    head = head.left(cut);
  }
  const QString canonical = QFileInfo(head).canonicalFilePath();
  return (canonical.isEmpty() ? head : canonical) + tail;
}

bool isStrictlyInside(const QString& root, const QString& path) {
  if (root.isEmpty() || path.isEmpty()) return false;
  const QString r = resolvedPath(root);
  const QString p = resolvedPath(path);
  const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
  // The slash ending the prefix keeps /a/bc out of /a/b. The size check matters for the root "/",
  // which would otherwise count as inside itself.
  return p.startsWith(prefix) && p.size() > prefix.size();
}

}  // namespace zv
