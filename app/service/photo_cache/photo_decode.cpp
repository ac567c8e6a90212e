/*
 * Reads a photo's size and orientation from its header, works out the target size in upright
 * terms, and swaps the sides back where the reader needs stored ones.
 */
#include "service/photo_cache/photo_decode.h"
#include "utils/scaled_image_read.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace zv {

namespace {

// A bit test, not an equality: the 270-degree turn and the mirrored quarter turns contain this bit
// too.
bool quarterTurn(const QImageReader& reader) {
  return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

QSize uprightOf(const QImageReader& reader) {
  const QSize stored = reader.size();
  if (!stored.isValid()) return {};
  return quarterTurn(reader) ? stored.transposed() : stored;
}

}  // namespace

QSize uprightPhotoSize(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  return uprightOf(reader);
}

QImage decodeUprightAt(const QString& path, QSize upright) {
  if (path.isEmpty() || upright.isEmpty()) return {};
  QImageReader reader(path);
  reader.setAutoTransform(true);
  if (!reader.size().isValid()) return {};
  // The reader scales the stored pixels before it turns them upright.
  reader.setScaledSize(quarterTurn(reader) ? upright.transposed() : upright);
  QImage image = readImage(reader);
  // Covers a reader that did not deliver exactly the requested size.
  if (!image.isNull() && image.size() != upright) {
    image = image.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

QImage decodeUprightFor(const QString& path, QSize box, Qt::AspectRatioMode mode) {
  if (path.isEmpty() || box.isEmpty()) return {};
  QSize upright;
  {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    upright = uprightOf(reader);
  }
  if (upright.isEmpty()) return {};
  QSize target = upright.scaled(box, mode);
  // A 300x400 photo fitted to 2000x2000 would become 1500x2000, so it stays 300x400.
  if (target.width() > upright.width() || target.height() > upright.height()) target = upright;
  // A 4000x10 photo fitted to 100x100 rounds to height 0, which would count as empty; it is raised
  // to 1.
  return decodeUprightAt(path, target.expandedTo(QSize(1, 1)));
}

}  // namespace zv
