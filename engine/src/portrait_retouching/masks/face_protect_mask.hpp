#pragma once

// The face-protect mask of a photo: the union of every face's parsed face
// classes (skin, brows, eyes, glasses, ears, nose, mouth, lips), grown by a
// 15-pixel dilation and feathered by a 21-tap blur, over the image. Body
// steps multiply their effect by 1 − mask to stay off the faces. Work is
// limited to the rectangle around all faces' parsing maps plus a margin of
// 17 pixels; the image outside it is exactly 0.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/image/pixel_runs.hpp"
#include "portrait_retouching/gpu/compute/ops/parsing_masks_gpu.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::mask_utils {

inline constexpr std::array<std::uint64_t, 12> kFaceProtectClasses = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13};
inline constexpr std::uint32_t kFaceProtectDilate = 15;
inline constexpr std::uint32_t kFaceProtectBlur = 21;

// What the mask is built from: the faces that have face parsing, in order,
// the region, and how many (face, class) maps fall into it.
struct FaceProtectPlan {
  std::vector<bridge::FaceParsingData> parsings;
  gpu::ops::Region region;
  std::uint32_t num_affines = 0;
};

// None when no face has face parsing or no usable face (six affine values,
// |det| ≥ 1e-6) has a listed class.
std::optional<FaceProtectPlan> face_protect_plan(std::span<const bridge::FaceDetection> faces, std::uint32_t img_w,
                                                 std::uint32_t img_h);

// img_h × img_w, or none as above. The region comes from the GPU
// (expand_combine) when the context is there, else from its CPU twin.
std::optional<FloatMask> face_protect_mask(std::span<const bridge::FaceDetection> faces, std::uint32_t img_w,
                                           std::uint32_t img_h);

// The same mask kept as the runs of its values that are not zero, for a
// caller that takes it a band of rows at a time: made `strip_rows` rows of
// its region at a time, it never holds the region whole.
struct FaceProtectPatch {
  PixelRuns soft;
  std::uint32_t width = 0, height = 0;  // the image's
  // Rows first … last − 1 of the whole mask.
  FloatMask rows(std::uint32_t first, std::uint32_t last) const;
  std::size_t bytes() const { return soft.bytes(); }
};
inline constexpr std::uint32_t kFaceProtectStripRows = 512;
std::optional<FaceProtectPatch> face_protect_patch(std::span<const bridge::FaceDetection> faces, std::uint32_t img_w,
                                                   std::uint32_t img_h,
                                                   std::uint32_t strip_rows = kFaceProtectStripRows);

}  // namespace zv::mask_utils
