/*
 * Completes a typed file name from a dialog's name filter. The filter is reduced to its plain
 * extensions; the name is then compared with each, and the first is added when none fits.
 */
#include "utils/save_file_name.h"

#include <QRegularExpression>

#include <algorithm>

namespace zv {

QStringList saveFilterExtensions(const QString& nameFilter) {
  // The globs sit between the last parentheses; a bare filter is all globs.
  const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
  const QString globs = open >= 0 && close > open ? nameFilter.mid(open + 1, close - open - 1) : nameFilter;
  QStringList out;
  // The part must be one plain glob: "*.png" gives "png", while "*", "*.tar.gz" and "*.[jt]pg"
  // give nothing.
  static const QRegularExpression glob(QStringLiteral("^\\*\\.([^*?\\[\\]./\\\\]+)$"));
  for (const QString& part : globs.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = glob.match(part);
    if (m.hasMatch()) out << m.captured(1);
  }
  return out;
}

QString savePathWithFilterExtension(const QString& path, const QString& nameFilter) {
  const QStringList extensions = saveFilterExtensions(nameFilter);
  if (path.isEmpty() || extensions.isEmpty()) return path;
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = path.mid(slash + 1);
  if (name.isEmpty()) return path;
  for (const QString& ext : extensions) {
    // The length test asks for a name before the dot: ".png" has 4 characters, not more than 3 +
    // 1, and becomes ".png.png".
    if (name.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive) && name.size() > ext.size() + 1) return path;
  }
  // A name typed as "名单." keeps one dot before the extension.
  return (path.endsWith(QLatin1Char('.')) ? path : path + QLatin1Char('.')) + extensions.first();
}

}  // namespace zv
