#pragma once

// Test-only: which detected faces are seen in profile, where the detector's
// five points stop framing the face.

#include <cmath>

#include "zorvik/bridge/records.hpp"

namespace zv::face_testing {

// A face in profile hides one eye, and the detector puts both eyes on
// nearly one spot: closer than a quarter of its box width. A face without
// key points is not called one.
inline bool in_profile(const bridge::FaceDetection& f) {
  if (!f.landmarks) return false;
  const auto& l = *f.landmarks;
  return std::hypot(l.rightEye.first - l.leftEye.first, l.rightEye.second - l.leftEye.second) < 0.25f * f.box.width;
}

}  // namespace zv::face_testing
