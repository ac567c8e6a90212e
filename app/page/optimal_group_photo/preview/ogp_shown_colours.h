// The colours a photo shows in, matched to the engine's: the engine turns a
// JPEG with an embedded profile into sRGB before it composes anything, so
// the unedited photo must be shown that way too, or every edit would seem
// to shift the colours of the whole photo.
#pragma once

#include <QImage>
#include <QString>

namespace zv::ogp {

// [image] as decoded from the JPEG at [path], converted to sRGB when it
// carries another colour space; any other image as it is.
QImage ogpInEngineColours(QImage image, const QString& path);

}  // namespace zv::ogp
