#pragma once

// Small conversions the face-inference steps share.

#include <cstdint>
#include <limits>
#include <optional>

#include "utils/affine_transform.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_inference {

// Drops the fraction of a float: negatives and NaN give 0, values past the
// range the largest u32.
inline uint32_t saturating_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// The face's five key points for the aligners, none without landmarks.
inline std::optional<affine_transform::FivePoints> five_points_of(const bridge::FaceDetection& face) {
  if (!face.landmarks) return std::nullopt;
  const auto& l = *face.landmarks;
  return affine_transform::FivePoints{{{l.leftEye.first, l.leftEye.second},
                                       {l.rightEye.first, l.rightEye.second},
                                       {l.nose.first, l.nose.second},
                                       {l.leftMouth.first, l.leftMouth.second},
                                       {l.rightMouth.first, l.rightMouth.second}}};
}

}  // namespace zv::face_inference
