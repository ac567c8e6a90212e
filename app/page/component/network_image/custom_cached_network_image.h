// A remote image from the shared file cache, fetched as a thumbnail for a
// given logical width and drawn at a given size and fit. Nothing stands in
// while it loads or when it fails: the place stays empty.
#pragma once

#include "page/component/promo/animated_background.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace zv {

class CustomCacheManager;

// cover, contain, fill, fitWidth, fitHeight, none and scaleDown, as for
// backgrounds.
using ImageFit = BackgroundFit;

class CustomCachedNetworkImage : public QWidget {
  Q_OBJECT
 public:
  // Fetches CommonUtil::scaleImage(url, requestWidth) through [cache] (the
  // shared one when null). [width] and [height] are logical pixels; a side
  // left out follows the image's aspect ratio once it has loaded (0 before),
  // both left out take the image's own size.
  CustomCachedNetworkImage(QString url, double requestWidth, std::optional<double> width,
                           std::optional<double> height, ImageFit fit, QWidget* parent = nullptr,
                           CustomCacheManager* cache = nullptr);

  const QString& url() const { return url_; }
  double requestWidth() const { return requestWidth_; }
  // The thumbnail address actually fetched and cached.
  const QString& fetchUrl() const { return fetchUrl_; }
  ImageFit fit() const { return fit_; }
  const QImage& image() const { return image_; }

  // Shows [image] as if it had been fetched (images already at hand, tests).
  void setImage(const QImage& image);
  // Draws the image scaled by [scale] about the centre, clipped to the
  // widget (hover effects); 1 by default.
  void setScale(double scale);
  double scale() const { return scale_; }
  // Clips to a rounded rectangle of [radius] logical pixels, or to the
  // inscribed ellipse.
  void setCornerRadius(double radius);
  void setClipOval(bool oval);

  QSize sizeHint() const override;

 signals:
  // The image arrived (or was set) and is shown.
  void imageChanged();
  // The image could not be fetched or decoded; the place stays empty.
  void loadFailed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applySize();

  QString url_;
  double requestWidth_;
  std::optional<double> width_;
  std::optional<double> height_;
  ImageFit fit_;
  QString fetchUrl_;
  QImage image_;
  double scale_ = 1.0;
  double cornerRadius_ = 0;
  bool clipOval_ = false;
};

}  // namespace zv
