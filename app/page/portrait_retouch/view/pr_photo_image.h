#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace zv {

// A photo fading in at `decodeWidth` pixels wide: a camera RAW file through
// its embedded JPEG, any other file itself.
QWidget* makePrPhotoImage(const QString& path, int decodeWidth, Qt::AspectRatioMode fit, QWidget* parent);

}  // namespace zv
