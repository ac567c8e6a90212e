#include "page/tools/jigsaw/jigsaw_picture_cache.h"

#include <QImageReader>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <QtConcurrent/QtConcurrentRun>

#include "service/jigsaw/jigsaw_work_pool.h"
#include "utils/photo_file_check.h"
#include "utils/scaled_image_read.h"

namespace zv::jigsaw {

namespace {
// Enough for a dialog's photos at two sizes, masks and thumbnails.
constexpr int kJigsawCachedPictures = 96;
}  // namespace

QImage JigsawPictureCache::picture(const QString& key, const std::function<QImage()>& decode) {
  const auto it = images_.constFind(key);
  if (it != images_.constEnd()) return *it;
  if (pending_.contains(key) || failed_.contains(key) || !decode) return {};
  pending_.insert(key);
  QPointer<JigsawPictureCache> self(this);
  QtConcurrent::run(jigsawWorkPool(), decode).then(this, [self, key](QFuture<QImage> done) {
    if (!self) return;
    QImage image;
    try {
      image = done.result();
    } catch (...) {
    }
    self->pending_.remove(key);
    if (image.isNull()) {
      self->failed_.insert(key);
    } else {
      self->images_.insert(key, image);
      self->order_ << key;
      while (self->order_.size() > kJigsawCachedPictures) self->images_.remove(self->order_.takeFirst());
    }
    emit self->arrived();
  });
  return {};
}

std::function<QImage()> JigsawPictureCache::photoAtWidth(const QString& path, int width) {
  // A photo cut short fails as the export's decoder fails on it, instead of
  // coming back from the lenient reader filled out with grey.
  return [path, width] { return isReadablePhotoFile(path) ? readImageAtWidth(path, width) : QImage(); };
}

std::function<QImage()> JigsawPictureCache::wholeFile(const QString& path) {
  return [path] {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return readImage(reader);
  };
}

std::function<QImage()> JigsawPictureCache::boostedMask(const QString& path) {
  return [path] {
    // Its alpha raised by 8 %, so that the soft edge closes fully.
    QImageReader reader(path);
    QImage mask = reader.read().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
      for (int x = 0; x < mask.width(); ++x)
        row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), std::min(255, int(std::lround(qAlpha(row[x]) * 1.08))));
    }
    return mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
}

}  // namespace zv::jigsaw

#include "moc_jigsaw_picture_cache.cpp"
