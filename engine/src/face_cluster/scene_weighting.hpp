#pragma once

// Scene split by background or by subject: the other part of the photo is
// painted over with a colour of the part that counts, softly at the mask's
// edge, so that the scene model looks only at what matters.

#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "face_cluster/saliency.hpp"

namespace zv::face_cluster::scene {

enum class SceneMode { Background, Subject };

struct Rgb {
  uint8_t r = 128, g = 128, b = 128;
};

// Nearest-neighbour mask at w x h, values clamped to 0..1 (zeros when empty).
std::vector<float> upsample_saliency_mask(const saliency::GrayF32Image& mask, uint32_t w, uint32_t h);
// Maximum / minimum over the (2r+1)^2 window clipped to the image.
std::vector<float> dilate_mask(const std::vector<float>& m, uint32_t w, uint32_t h, uint32_t r);
std::vector<float> erode_mask(const std::vector<float>& m, uint32_t w, uint32_t h, uint32_t r);
// Mean colour where the map is at most / at least the threshold; none under
// 50 / 80 such pixels.
std::optional<Rgb> mean_rgb_below(const Rgb8Image& img, const std::vector<float>& m, float threshold);
std::optional<Rgb> mean_rgb_above(const Rgb8Image& img, const std::vector<float>& m, float threshold);

void weight_by_saliency(Rgb8Image& img, const saliency::GrayF32Image& mask, SceneMode mode);

}  // namespace zv::face_cluster::scene
