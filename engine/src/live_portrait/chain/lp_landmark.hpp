#pragma once

// A face's crop landmarks: its 106 points and, when the expression model set
// holds the optional landmark network and it runs, 203 refined points. The
// 203-point side never fails; it falls back to the 106 points with a log
// line saying why.

#include <string_view>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::live_portrait {

inline constexpr int kLandmarkInputSide = 224;
inline constexpr std::size_t kLandmarkMinValues = 406;

// photo -> 224 crop: upright face, centre a tenth of the side above the
// points' box centre towards the eyes, side 1.5 × the box. Also the roll.
struct LandmarkCropGeometry {
  affine_transform::Affine to_crop{};
  float roll = 0.0f;
};
LandmarkCropGeometry landmark_crop_geometry(std::span<const Point2f> lm106);

// The 106 and 203 crop boxes differ too little to matter to the eye.
bool crop_boxes_nearly_equal(double center_shift_px, double size_delta_pct, double angle_delta_deg);

// `lm106` are the face's 106 points in `image`; `label` names the face in
// log lines.
optimal_group_photo::LpLandmarks refine_crop_landmarks(std::vector<Point2f> lm106, std::string_view label,
                                                       const Rgb8Image& image);

}  // namespace zv::live_portrait
