/*
 * Converts face frames between a photo's stored size, its decoded size and the pixels of a JPEG
 * cut out of it. One function rescales a frame, another widens and clamps it into a crop area, and
 * the last two bring boxes and landmarks back through one shared scale and shift.
 */
#include "service/optimal_group_photo/ogp_manual_face_geometry.h"

#include <algorithm>

namespace zv::ogp {
namespace {

// Per axis, photo = d + crop * s; the defaults map a point onto itself.
struct ManualFaceCropScale {
  double sx = 1, sy = 1, dx = 0, dy = 0;
};

ManualFaceCropScale manualFaceScaleOf(const bridge::GprCropRegionJpegResult& crop) {
  ManualFaceCropScale s;
  s.dx = crop.originX;
  s.dy = crop.originY;
  // Guards the division. A region 600 wide at x = 100, stored 300 wide, gives sx = 2, so crop x =
  // 50 becomes photo x = 200.
  if (crop.jpegWidth != 0 && crop.jpegHeight != 0) {
    s.sx = crop.regionWidth / double(crop.jpegWidth);
    s.sy = crop.regionHeight / double(crop.jpegHeight);
  }
  return s;
}

bridge::F32Pair manualFaceMapPoint(const bridge::F32Pair& p, const ManualFaceCropScale& s) {
  return {float(s.dx + p.first * s.sx), float(s.dy + p.second * s.sy)};
}

}  // namespace

QRectF ogpScaleFrameToDecoded(const QRectF& frame, double storedW, double storedH, double w, double h) {
  const double sw = std::max(storedW, 1.0), sh = std::max(storedH, 1.0);
  if (sw == w && sh == h) return frame;
  const double kx = w / sw, ky = h / sh;
  return QRectF(QPointF(frame.left() * kx, frame.top() * ky), QPointF(frame.right() * kx, frame.bottom() * ky));
}

QRectF ogpManualFaceCropRect(const QRectF& frame, double w, double h) {
  // Each edge is clamped by itself, so a frame near the border loses margin there instead of
  // moving: 5..105 has a margin of 12 and becomes 0..117.
  const double mx = frame.width() * kOgpManualFaceMargin, my = frame.height() * kOgpManualFaceMargin;
  const double left = std::clamp(frame.left() - mx, 0.0, w), right = std::clamp(frame.right() + mx, 0.0, w);
  const double top = std::clamp(frame.top() - my, 0.0, h), bottom = std::clamp(frame.bottom() + my, 0.0, h);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bridge::FaceBox ogpMapBoxFromCrop(const bridge::FaceBox& box, const bridge::GprCropRegionJpegResult& crop) {
  const ManualFaceCropScale s = manualFaceScaleOf(crop);
  // Only the position takes the shift; width and height are lengths and are just scaled.
  return {float(s.dx + box.x * s.sx), float(s.dy + box.y * s.sy), float(box.width * s.sx), float(box.height * s.sy)};
}

std::optional<bridge::FaceLandmark> ogpMapLandmarkFromCrop(const std::optional<bridge::FaceLandmark>& landmarks,
                                                           const bridge::GprCropRegionJpegResult& crop) {
  if (!landmarks) return std::nullopt;
  const ManualFaceCropScale s = manualFaceScaleOf(crop);
  // Starts from a copy, so an absent dense point list stays absent.
  bridge::FaceLandmark out = *landmarks;
  for (bridge::F32Pair* p : {&out.leftEye, &out.rightEye, &out.nose, &out.leftMouth, &out.rightMouth}) {
    *p = manualFaceMapPoint(*p, s);
  }
  if (out.densePoints) {
    for (bridge::F32Pair& p : *out.densePoints) p = manualFaceMapPoint(p, s);
  }
  return out;
}

}  // namespace zv::ogp
