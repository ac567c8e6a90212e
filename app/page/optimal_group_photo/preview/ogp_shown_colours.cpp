/*
 * Converts only images tagged with a valid profile other than sRGB, and opens the file to ask for
 * its format only once those checks have passed.
 */
#include "page/optimal_group_photo/preview/ogp_shown_colours.h"

#include <QColorSpace>
#include <QImageReader>

namespace zv::ogp {

QImage ogpInEngineColours(QImage image, const QString& path) {
  if (image.isNull()) return image;
  const QColorSpace space = image.colorSpace();
  if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return image;
  if (QImageReader::imageFormat(path) != "jpeg") return image;
  image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
  return image;
}

}  // namespace zv::ogp
