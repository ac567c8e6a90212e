// The strip's thumbnail of one photo: the cached retouched thumbnail when
// there is one, else the photo itself, decoded at 300 pixels wide off the
// interface thread and drawn with the photo's crop (flips, quarter turns,
// free angle, then the crop window) filling the tile.
#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

#include "controller/portrait_retouch/pr_crop_display_info.h"

namespace zv {

// The picture as the crop shows it: mirrored, turned by quarter turns
// clockwise, rotated by the angle about its centre (size kept), then cut to
// the crop window.
QImage prCroppedThumbnail(const QImage& image, const CropDisplayInfo& info);

// `<cacheDir>/<id>_thumb_full.jpg`, else `..._thumb_realtime.jpg`, else none.
std::optional<QString> prResolvedThumbFile(const QString& cacheDir, qint64 imageId);

class PrThumbnail : public QWidget {
  Q_OBJECT
 public:
  PrThumbnail(QString file, std::optional<CropDisplayInfo> crop, QWidget* parent = nullptr);
  const QImage& image() const { return image_; }
  bool loaded() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<CropDisplayInfo> crop_;
  QImage image_;
};

}  // namespace zv
