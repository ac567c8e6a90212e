#pragma once

// Parsing classes of every face merged over one region of the image by
// their maximum: on the GPU (expand_combine) when the context is there, by
// face_protect_row on the CPU otherwise or when the GPU step fails.

#include <cstdint>
#include <span>

#include "bridge/face_parsing_data.hpp"
#include "portrait_retouching/gpu/compute/ops/parsing_masks_gpu.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::mask_utils {

inline constexpr const char* kMaskUtilsLogTarget = "zorvik_ai_native::portrait_retouching::shared::mask_utils";

// region.height × region.width; 0 where no face's requested class covers a
// pixel. Never fails.
FloatMask face_protect_region(std::span<const bridge::FaceParsingData> faces,
                              std::span<const std::uint64_t> class_ids, std::uint32_t img_w, std::uint32_t img_h,
                              const gpu::ops::Region& region);

// The CPU twin alone.
FloatMask face_protect_region_cpu(std::span<const bridge::FaceParsingData> faces,
                                  std::span<const std::uint64_t> class_ids, const gpu::ops::Region& region);

}  // namespace zv::mask_utils
