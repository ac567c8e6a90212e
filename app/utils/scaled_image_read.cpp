#include "utils/scaled_image_read.h"

#include <QImageReader>

namespace zv {

QImage readImageScaled(QImageReader& reader, const QSize& target) {
  if (!target.isValid()) return reader.read();
  const QByteArray format = reader.format().toLower();
  if (format == "jpeg" || format == "jpg") {
    reader.setScaledSize(target);
    return reader.read();
  }
  const QImage full = reader.read();
  if (full.isNull() || full.size() == target) return full;
  return full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace zv
