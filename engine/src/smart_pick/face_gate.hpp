#pragma once

// The faces of a photo that the blur test measures: the detected faces that
// pass the group-photo import's face-quality gate, so that a shape the
// detector took for a face (a desk, a fruit) does not decide the photo's
// blur. Without a registered face-quality model every detected face is kept.

#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::smart_pick::analysis {

// The import's gate: a quality score of at least 0.4, or above 0.1 from a
// detection surer than 0.8.
inline constexpr float kMinFaceQuality = 0.4f;

// `faces` in their order, less those that fail the gate; a face whose chip
// or score cannot be made is kept (the tests judge it as before). Each
// dropped face is logged with its score.
std::vector<bridge::FaceDetection> faces_passing_quality(const Rgb8Image& photo,
                                                         std::vector<bridge::FaceDetection> faces,
                                                         const std::string& path);

}  // namespace zv::smart_pick::analysis
