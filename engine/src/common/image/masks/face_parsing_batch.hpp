#pragma once

// Several classes of one face rendered into image space at once: on the GPU
// (one dispatch, one read-back) when the compute context is there, on the
// CPU otherwise or when the GPU step fails (logged as a warning).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::models {

// (class id, height × width mask) for every requested id the record holds,
// in request order; empty when none is present or the affine does not hold
// six values; all-zero masks when its determinant is below 1e-6. Never
// fails.
std::vector<std::pair<std::uint64_t, FloatMask>> expand_mask_batch(const bridge::FaceParsingData& parsing,
                                                                   std::span<const std::uint64_t> class_ids,
                                                                   std::uint32_t width, std::uint32_t height);

}  // namespace zv::models
