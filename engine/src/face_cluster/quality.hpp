#pragma once

// Usability score of one aligned face with the face-quality model: one value
// as it comes, or ten grade weights folded into one.

#include <cstdint>
#include <vector>

#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::quality {

inline constexpr const char* kModelId = "face_quality";

// Three float channels per pixel, 0..1.
struct Rgb32fImage {
  uint32_t width = 0, height = 0;
  std::vector<float> data;
};

Rgb32fImage drop_alpha(const Rgba32fImage& chip);

// The score from the model's output values; an error for a count other than 1 or 10.
Result<float> score_from_output(const std::vector<float>& out);

Result<float> assess_face_quality(SessionSlot& slot, const Rgb32fImage& chip);

}  // namespace zv::face_cluster::quality
