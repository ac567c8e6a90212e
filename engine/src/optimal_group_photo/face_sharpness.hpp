#pragma once

// How sharp a face is, read the same at any photo size, and which face of one
// person's burst is much blurrier than her others.

#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"

namespace zv::optimal_group_photo {

// The face box [x, y, w, h] is averaged down (or sampled up) to a fixed 96 x
// 96 grey, so a 24 MP frame and its 3 MP copy read alike; the variance of its
// 4-neighbour Laplacian, in 0..255 grey. Null for an empty box or one wholly
// outside the photo.
std::optional<float> face_sharpness(const Rgb8Image& photo, float x, float y, float w, float h);

// One person's faces across a burst's frames, null where she is missing:
// a face is marked when it reads under kBlurRatio of the median of her
// other frames. Needs at least one other frame; a burst blurred throughout
// marks none, there being no sharper frame to pick.
inline constexpr float kBlurRatio = 0.35f;
std::vector<bool> blurrier_than_burst(const std::vector<std::optional<float>>& sharpness);

}  // namespace zv::optimal_group_photo
