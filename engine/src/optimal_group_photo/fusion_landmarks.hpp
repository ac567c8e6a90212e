#pragma once

// The landmarks every face replacement works from: a face's 106 points
// (its own dense list when it holds exactly 106, else the landmark_106
// model on the face's 1024 tile) and its 203 crop points of the expression
// model, kept in the 48-entry landmark cache by photo version, face and
// picture size.

#include <string>
#include <string_view>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

using Points106 = std::vector<affine_transform::Point2f>;

// `label` names the face in logs and errors. Errors: label +
// "：无 106 点缓存且 landmark_106 未加载（启动时应已加载 antelope 关键点模型）",
// "需要 106 个关键点，当前 <n>", the crop's and the model's.
Result<Points106> landmarks_106_for_fusion(const bridge::FaceDetection& face, std::string_view label,
                                           const Rgb8Image& image);

// path "|" stamp "|" face key "|" W "x" H; a picture without a path (empty)
// is named "pixels:" and the 16 hex digits of base_pixels_digest instead
// of path and stamp.
std::string lp_landmark_key(const std::string& path, const bridge::FaceDetection& face, const Rgb8Image& image);

// The cached entry, else computed (the 106 points, then the 203-point
// refinement, which falls back to the 106 points) and inserted. Two threads
// missing on one key both compute; the later insert wins. Errors: those of
// landmarks_106_for_fusion.
Result<LpLandmarks> lp_landmarks_cached(const std::string& path, const bridge::FaceDetection& face,
                                        const Rgb8Image& image, std::string_view label);

}  // namespace zv::optimal_group_photo
