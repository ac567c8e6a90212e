#pragma once

// The fourteen expression controls of an edit and what they do to the face's
// motion: offsets of the 21 implicit keypoints and changes of the three head
// angles.

#include <array>
#include <string>

#include "common/inference/onnx_session.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::live_portrait {

struct OgpExpressionControls {
  float rotate_pitch = 0, rotate_yaw = 0, rotate_roll = 0;
  float blink = 0, eyebrow = 0, wink_left = 0, wink_right = 0;
  float pupil_x = 0, pupil_y = 0;
  float aaa = 0, eee = 0, woo = 0, smile = 0;
  float crop_factor = 2.3f;
};

// The bridge record's values in the same order.
OgpExpressionControls controls_from_bridge(const bridge::OgpExpressionControls& c);

// Δ [1, 21, 3] of the controls' keypoint offsets.
FloatTensor expression_delta(const OgpExpressionControls& c);

// (pitch, yaw, roll) in degrees after the controls, from the decoded angles.
std::array<float, 3> edited_angles(float pitch, float yaw, float roll, const OgpExpressionControls& c);

// The fourteen values joined by "|", 3 decimals (crop factor 4).
std::string controls_key_text(const OgpExpressionControls& c);

}  // namespace zv::live_portrait
