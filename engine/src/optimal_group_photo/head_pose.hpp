#pragma once

// Head-pose severities of a finished face from its key points: pitch, yaw
// and roll, each 0 for no issue and 1 or more for a clear pose issue; pitch
// is positive for a raised face. They are not angles.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

struct HeadPose {
  std::optional<float> pitch;  // absent without a pitch issue or when it cannot be measured
  std::optional<float> yaw;    // absent when the eyes are under 6 pixels apart
  std::optional<float> roll;
};

// Yaw and roll from the five key points; pitch from the eye centres, mouth
// corners and nose of the 106 points when the face holds exactly 106, else
// from the five. All absent for a face without key points.
HeadPose head_pose_severities(const bridge::FaceDetection& face);

// The centroid of the dense points picked by `indices` (each below the
// list's size).
bridge::F32Pair landmark_centroid(const std::vector<bridge::F32Pair>& points, const std::array<size_t, 10>& indices);

}  // namespace zv::optimal_group_photo
