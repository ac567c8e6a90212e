/*
 * Turns a byte count or a pair of sides into short display text, with a dash for what cannot be
 * shown.
 */
#include "utils/pick_file_size.h"

namespace zv {

QString formatPickFileSize(std::optional<qint64> bytes) {
  if (!bytes || *bytes < 0) return QStringLiteral("—");
  const qint64 size = *bytes;
  if (size < 1024) return QString::number(size) + QStringLiteral(" B");
  if (size >= 1048576) return QString::number(double(size) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
  const double kib = double(size) / 1024.0;
  // Decimals are chosen before rounding, so 10239 bytes give "10.0 KB" and 10240 "10 KB".
  return QString::number(kib, 'f', kib < 10.0 ? 1 : 0) + QStringLiteral(" KB");
}

QString formatPickDimensions(QSizeF size) {
  const int w = qRound(size.width()), h = qRound(size.height());
  return w < 1 || h < 1 ? QStringLiteral("—") : QStringLiteral("%1×%2").arg(w).arg(h);
}

}  // namespace zv
