#pragma once

// Salient-subject mask of a whole photo at its working size (long side at
// most 1024), values 0 (background) to 1 (subject).

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::face_cluster::saliency {

inline constexpr const char* kModelId = "saliency";
inline constexpr uint32_t kInputSide = 320;

struct GrayF32Image {
  uint32_t width = 0, height = 0;
  std::vector<float> data;
};

struct Geometry {
  uint32_t work_width = 0, work_height = 0;  // also the mask's size
  uint32_t width = 0, height = 0;            // picture inside the 320 x 320 letterbox
  uint32_t ox = 0, oy = 0;
};

Geometry saliency_geometry(uint32_t width, uint32_t height);

// Samples the model's 320 x 320 output back onto the working size.
GrayF32Image sample_mask(const std::vector<float>& output, const Geometry& g);

Result<GrayF32Image> compute_saliency_mask(SessionSlot& slot, const DecodedImage& photo);
// The same for an 8-bit RGB picture, which gives the same mask as its
// DecodedImage would.
Result<GrayF32Image> compute_saliency_mask(SessionSlot& slot, const Rgb8Image& photo);

}  // namespace zv::face_cluster::saliency
