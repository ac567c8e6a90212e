#pragma once

#include <QByteArray>
#include <optional>

#include "utils/face_landmark.h"

namespace zv {

inline constexpr int kGprLandmarkBlobSize = 80;

// Five little-endian f64 (x, y) pairs: left eye, right eye, nose, left and
// right mouth corner. Empty for no landmark.
QByteArray gprEncodeLandmarkBlob(const std::optional<FaceLandmark>& landmark);
// None for a blob shorter than the five points.
std::optional<FaceLandmark> gprDecodeLandmarkBlob(const QByteArray& blob);

}  // namespace zv
