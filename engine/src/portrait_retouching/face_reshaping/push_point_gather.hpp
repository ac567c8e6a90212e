#pragma once

// Push points turned into one displacement field over exactly the pixels
// they reach: on the GPU when the compute context is there, else (or when
// the GPU attempt fails, silently) on the CPU with the same values.

#include <cstdint>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::face_slimming {

// Content under the centre moves by up to `strength` pixels along the
// direction, fading as (1 − (d / radius)²)² to nothing at the rim.
struct PushPt {
  float cx = 0, cy = 0, radius = 0, strength = 0, dir_x = 0, dir_y = 0;
};

struct PushRoi {
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
};

// The bounding box of the points' reach plus one pixel, cut to the image.
PushRoi push_point_roi(std::uint32_t width, std::uint32_t height, std::span<const PushPt> points);

// The part of a width × height image prepare_protect reads for `roi`.
PushRoi protect_reach(const PushRoi& roi, std::uint32_t width, std::uint32_t height);

// Where a protect mask lies: from (left, top) of the image, its size; an
// image-size mask lies at (0, 0).
struct ProtectOrigin {
  std::int32_t left = 0, top = 0;
};

// The protect mask cropped around the ROI, dilated (disc 7), cut to the
// ROI and smoothed (kernel 21): roi.width × roi.height values. A mask
// that covers at least protect_reach gives what the image-size one would.
std::vector<float> prepare_protect(const FloatMask& protect, const PushRoi& roi, ProtectOrigin origin = {});

// The gather on the CPU, protection included.
FaceDisplacementField push_point_gather_cpu(const PushRoi& roi, std::span<const PushPt> points,
                                            const FloatMask* protect, ProtectOrigin origin = {});

// Always a field, of width or height 0 when every point lies beyond the
// image's right or bottom edge. `protect` is null, image-size, or covers
// protect_reach of push_point_roi from `origin`.
FaceDisplacementField push_point_gather_gpu(std::uint32_t width, std::uint32_t height,
                                            std::span<const PushPt> points, const FloatMask* protect,
                                            ProtectOrigin origin = {});

}  // namespace zv::face_slimming
