#pragma once

// Inputs of the `fbbr` body-flow model, built from the session's body pose:
// a crop around the person grown by a quarter on each side, a 13-channel
// drawing of the skeleton (one channel per limb and one of all limbs) and
// the image crop, both over the crop plus a one-twentieth margin and
// resampled to 256 × 256; and the model run that yields the 256 × 256 × 2
// flow over that padded crop.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"

namespace zv::fbbr {

using face_inference::BodyFlow;
using face_inference::BodyPose;
using face_inference::FbbrCrop;

inline constexpr uint32_t kGrid = 256;
inline constexpr uint32_t kChannels = 13;
inline constexpr std::size_t kFlowValues = std::size_t(kGrid) * kGrid * 2;

// Channel i draws the limb between the two keypoints of row i; channel 12
// holds them all.
inline constexpr std::array<std::array<int, 2>, 12> kSkeletonLimbs = {{{6, 5},
                                                                        {5, 11},
                                                                        {6, 12},
                                                                        {12, 11},
                                                                        {5, 7},
                                                                        {7, 9},
                                                                        {6, 8},
                                                                        {8, 10},
                                                                        {11, 13},
                                                                        {13, 15},
                                                                        {12, 14},
                                                                        {14, 16}}};

// None with fewer than 8 valid keypoints or a side below 50 pixels.
std::optional<FbbrCrop> crop_person(const BodyPose& pose, uint32_t img_w, uint32_t img_h);

// How thick the limbs are drawn and on how shrunk a map.
struct LimbBrush {
  int thickness = 2;   // 2 … 5
  float scale = 1.0f;  // drawing map = crop × scale when below 0.99
  uint32_t map_w = 0, map_h = 0;
};
LimbBrush limb_brush(const FbbrCrop& crop);

// Writes 2.0 into `channel` on the squares of half-side thickness / 2 along
// the segment; `map` is width × height × 13, channels interleaved.
void draw_limb(std::vector<float>& map, int channel, int x0, int y0, int x1, int y1, int width, int height,
               int thickness);

// The "skeleton_map" input: 13 planes of 256 × 256, each value −1 or +1.
FloatTensor build_skeleton_map(const BodyPose& pose, const FbbrCrop& crop);

// The "image" input: B, G, R planes of 256 × 256 in −1 … 1.
FloatTensor build_image_input(const Rgb8Image& image, const FbbrCrop& crop);

// None (no error) when the model is not loaded or there is no crop.
Result<std::optional<BodyFlow>> precompute_flow(const BodyPose& pose, const Rgb8Image& rgb);

}  // namespace zv::fbbr
