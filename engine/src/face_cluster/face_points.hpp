#pragma once

// The bridge's face records as the face models use them: coordinates are
// picture pixels, origin top-left.

#include <array>

#include "face_cluster/rgba32f_image.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_cluster {

using bridge::FaceBox;
using bridge::FaceDetection;
using bridge::FaceLandmark;
using PointF = bridge::F32Pair;

// Left eye, right eye, nose, left and right mouth corner.
inline std::array<PointF, 5> five_points(const FaceLandmark& l) {
  return {l.leftEye, l.rightEye, l.nose, l.leftMouth, l.rightMouth};
}
inline FaceLandmark landmark_from_five(const std::array<PointF, 5>& p) {
  FaceLandmark l;
  l.leftEye = p[0];
  l.rightEye = p[1];
  l.nose = p[2];
  l.leftMouth = p[3];
  l.rightMouth = p[4];
  return l;
}

}  // namespace zv::face_cluster
