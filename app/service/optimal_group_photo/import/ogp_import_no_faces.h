#pragma once

#include <QString>

#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// Why no face was found in the analysed photos, in the photographer's words.
QString explainOgpImportNoFaces(const std::vector<bridge::ImageFaceResult>& analysed);
// The engine's error without its stage prefix, cut to 80 characters.
QString ogpShortProcessError(const QString& error);

}  // namespace zv::ogp
