#pragma once

#include <QString>

#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// Why no face was found in the analysed photos, in the photographer's words.
// A large photo in which the detector found nothing is told so, with small
// faces named as a possible cause, never as what was found.
QString explainOgpImportNoFaces(const std::vector<bridge::ImageFaceResult>& analysed);
// The engine's error without its stage prefix and without the photo's path,
// so that the reason comes first, cut to 80 characters; then the photo's
// file name in brackets when `photoPath` is given.
QString ogpShortProcessError(const QString& error, const QString& photoPath = {});

}  // namespace zv::ogp
