/*
 * Chooses the widget for a photo by its path alone; either one gets the same decode width and fit,
 * and is allocated here with `parent` as its owner.
 */
#include "page/portrait_retouch/view/pr_photo_image.h"

#include "page/component/controls/fade_in_image_widget.h"
#include "page/portrait_retouch/view/preview/pr_embedded_raw_jpeg.h"
#include "utils/import_path_filter.h"

namespace zv {

QWidget* makePrPhotoImage(const QString& path, int decodeWidth, Qt::AspectRatioMode fit, QWidget* parent) {
  if (isCameraRawPath(path)) return new PrEmbeddedRawJpegFadeIn(path, decodeWidth, fit, parent);
  FadeInImageConfig config;
  config.file = path;
  config.cacheWidth = decodeWidth;
  config.fit = fit;
  return new FadeInImageWidget(config, parent);
}

}  // namespace zv
