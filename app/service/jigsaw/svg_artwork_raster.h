#pragma once

// Template artwork drawn by librsvg, which renders the clip paths, masks,
// filters and gradients designers use; Qt's own renderer stops at SVG Tiny.

#include <QImage>
#include <QSize>
#include <QString>

namespace zv::jigsaw {

struct SvgArtworkRaster {
  QImage image;   // premultiplied ARGB of the asked size; null on failure
  QString error;  // why it failed, for the user
};

// The document at its own size (width and height, else its viewBox)
// stretched onto `size`, over transparency. Safe on any thread.
SvgArtworkRaster rasteriseSvgArtwork(const QByteArray& svg, QSize size);

}  // namespace zv::jigsaw
