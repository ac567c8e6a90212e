#pragma once

// Parsing classes of every face merged over one region of the image by
// their maximum: on the GPU (expand_combine) when the context is there, by
// face_protect_row on the CPU otherwise or when the GPU step fails.

#include <cstdint>
#include <span>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "portrait_retouching/gpu/compute/ops/parsing_masks_gpu.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv::mask_utils {

inline constexpr const char* kMaskUtilsLogTarget = "zorvik_ai_native::portrait_retouching::shared::mask_utils";

// region.height × region.width; 0 where no face's requested class covers a
// pixel. Never fails. `cpu_sources`, when given, are the faces' sources made
// once for an area holding the region, so strips of one area do not each
// scan every face's maps again.
FloatMask face_protect_region(std::span<const bridge::FaceParsingData> faces,
                              std::span<const std::uint64_t> class_ids, std::uint32_t img_w, std::uint32_t img_h,
                              const gpu::ops::Region& region,
                              const std::vector<mask_kernels::FaceProtectSource>* cpu_sources = nullptr);

// The CPU twin alone.
FloatMask face_protect_region_cpu(std::span<const bridge::FaceParsingData> faces,
                                  std::span<const std::uint64_t> class_ids, const gpu::ops::Region& region);
FloatMask face_protect_region_cpu(std::span<const mask_kernels::FaceProtectSource> sources,
                                  const gpu::ops::Region& region);

}  // namespace zv::mask_utils
