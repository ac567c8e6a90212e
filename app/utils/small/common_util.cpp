/*
 * Builds thumbnail links, reads a photo's size out of its URL, words file sizes and checks picture
 * names. A URL is cut at its dashes and the piece before the last is taken as the size text; the
 * thumbnail cap and the display height both rest on it.
 */
#include "utils/small/common_util.h"

#include <QStringList>

namespace zv {

QString CommonUtil::scaleImage(const QString& url, double width, double pixelRatio) {
  double target = width * pixelRatio;
  const QStringList parts = url.split(QLatin1Char('-'));
  if (parts.size() >= 3) {
    const QStringList wh = parts[parts.size() - 2].split(QLatin1Char('x'));
    bool ok = false;
    const int w = wh.size() == 2 ? wh[0].toInt(&ok) : 0;
    // Without a readable width the asked one stands uncapped.
    if (ok && target > w) target = w;
  }
  return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
         QStringLiteral("imageMogr2/auto-orient/thumbnail/") + QString::number(static_cast<qint64>(target)) +
         QStringLiteral("x/q/80");
}

QString CommonUtil::getSizeStr(const QString& url) {
  const QStringList parts = url.split(QLatin1Char('-'));
  return parts.size() >= 2 ? parts[parts.size() - 2] : QStringLiteral("720x720");
}

std::optional<double> CommonUtil::getPhotoHeight(const QString& url) {
  const QStringList wh = getSizeStr(url).split(QLatin1Char('x'));
  bool okW = false;
  bool okH = false;
  const int w = wh.first().toInt(&okW);
  const int h = wh.last().toInt(&okH);
  // A zero width is refused before the division; 880x1320 gives 1320 * 440 / 880 = 660.
  if (!okW || !okH || w == 0) return std::nullopt;
  return h * 440.0 / w;
}

QString CommonUtil::getFileSize(qint64 bytes) {
  const double m = bytes / 1024.0 / 1024.0;
  if (m >= 0.9) return QString::number(m, 'f', 2) + QStringLiteral("MB");
  return QString::number(static_cast<qint64>(m * 1024)) + QStringLiteral("KB");
}

bool CommonUtil::isValidJpgFile(const QString& name) {
  if (name.startsWith(QLatin1Char('.'))) return false;
  // With no dot the section is the whole name, so a bare "jpg" passes.
  const QString ext = name.section(QLatin1Char('.'), -1).toLower();
  return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png");
}

}  // namespace zv
