#pragma once

// Brow thickness: every pixel near a brow takes its colour from a point
// whose distance from the brow's centre line is divided by a factor between
// 0.58 and 1.62. Each face is planned from its parsing over its brows' frame
// only, so a large photo holds no image-size plane for it; the whole image
// and a band of rows then go through the same per-pixel step, so a band
// equals the same rows of the whole image's warp.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/warp/band_warp.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

// One face's warp: the brows' axes and values, and over the box the warp
// may change (the brows' frame widened by 67 pixels), the two brow classes
// and their softened union.
struct BrowThicknessFace {
  face_slimming::MaskAxis axes[2];  // class 2's, class 3's
  float values[2] = {0, 0};         // the right value, the left
  float scale = 1;                  // from the brows' span
  std::uint32_t x0 = 0, y0 = 0;     // the box's place in the image
  FloatMask class2, class3, soft;   // over the box
  // Per box row, the source rows its pixels sample: [read_first, read_last).
  std::vector<std::uint32_t> read_first, read_last;

  std::uint64_t bytes() const;
};

// The faces the warp changes, in order, for a width × height image. Faces
// without parsing maps, either brow class, 106 landmarks or a brow frame
// are left out. Parsing class 3 (the brow over the eye of landmarks
// 33 … 42, which eyeSizeLeft moves) pairs with `left`, class 2 with
// `right`.
std::vector<BrowThicknessFace> plan_brow_thickness(std::span<const bridge::FaceDetection> faces, std::uint32_t width,
                                                   std::uint32_t height, float left, float right);

// The source rows [low, high) that rows first … last − 1 of the face's
// warp read (widening what low and high hold).
void brow_source_rows(const BrowThicknessFace& face, std::uint32_t first, std::uint32_t last, std::uint32_t& low,
                      std::uint32_t& high);

// Rows first … last − 1 of the face's warp of an image `height` rows tall,
// from `source`, the image's rows from source_first on (those
// brow_source_rows names).
WorkingRgb brow_thickness_rows(const WorkingRgb& source, std::uint32_t source_first, std::uint32_t height,
                               const BrowThicknessFace& face, std::uint32_t first, std::uint32_t last);

// The whole image, face after face, in place; the faces changed.
std::size_t brow_thickness_warp(WorkingRgb& image, std::span<const bridge::FaceDetection> faces, float left, float right);

// The same as a banded warp step; none when no face changes. Adds the
// planes it holds to `held_bytes`.
std::optional<BandWarpStep> brow_thickness_step(std::span<const bridge::FaceDetection> faces, std::uint32_t width,
                                                std::uint32_t height, float left, float right,
                                                std::uint64_t& held_bytes);

}  // namespace zv::pipeline
