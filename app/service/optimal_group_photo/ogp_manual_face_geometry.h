#pragma once

#include <QRectF>

#include <optional>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// Smallest frame side, in photo pixels, that a manual face addition takes.
inline constexpr double kOgpManualFaceMinSide = 48.0;
// Share of the frame's width and height added on each side before cropping.
inline constexpr double kOgpManualFaceMargin = 0.12;

// A frame given in the stored size (storedW x storedH) in the decoded size
// (w x h). Stored sizes below 1 count as 1.
QRectF ogpScaleFrameToDecoded(const QRectF& frame, double storedW, double storedH, double w, double h);
// The frame widened by the margin on every side, kept inside 0..w x 0..h.
QRectF ogpManualFaceCropRect(const QRectF& frame, double w, double h);
// A box or landmarks from the crop JPEG's pixels back into photo pixels;
// a JPEG size of 0 leaves the scale out but keeps the shift.
bridge::FaceBox ogpMapBoxFromCrop(const bridge::FaceBox& box, const bridge::GprCropRegionJpegResult& crop);
std::optional<bridge::FaceLandmark> ogpMapLandmarkFromCrop(const std::optional<bridge::FaceLandmark>& landmarks,
                                                           const bridge::GprCropRegionJpegResult& crop);

}  // namespace zv::ogp
