// The strip's thumbnail of one photo: the cached retouched thumbnail when
// there is one, else the photo itself, decoded at 300 pixels wide off the
// interface thread and drawn with the photo's crop (flips, quarter turns,
// free angle, then the crop window) filling the tile.
#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include "controller/portrait_retouch/pr_crop_display_info.h"

namespace zv {

// The picture as the crop shows it: mirrored, turned by quarter turns
// clockwise, rotated by the angle about its centre (size kept), then cut to
// the crop window.
QImage prCroppedThumbnail(const QImage& image, const CropDisplayInfo& info);

// `<cacheDir>/<id>_thumb_full.jpg`, else `..._thumb_realtime.jpg`, else none.
std::optional<QString> prResolvedThumbFile(const QString& cacheDir, qint64 imageId);

// Decoded thumbnails by file and version, kept by the strip so that a
// rebuild shows them at once.
using PrThumbnailCache = QHash<QString, QImage>;

class PrThumbnail : public QWidget {
  Q_OBJECT
 public:
  // `cacheKey` names the decode in `cache` (file and version); a cached
  // picture is shown at once, a new one is decoded and added.
  PrThumbnail(QString file, std::optional<CropDisplayInfo> crop, std::shared_ptr<PrThumbnailCache> cache = {},
              QString cacheKey = {}, QWidget* parent = nullptr);
  ~PrThumbnail() override;
  const QImage& image() const { return image_; }
  bool loaded() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<CropDisplayInfo> crop_;
  QImage image_;
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace zv
