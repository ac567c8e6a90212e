#pragma once

// Operation 84: one rectangle of the work picture as the photographer sees
// it (faces replaced, strokes painted), for the AI-inpaint upload.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

struct RoiRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 1;
  uint32_t height = 1;
};

// Floor of the corner (negative and NaN to 0), ceiling of the size (at least
// 1), saturating at the u32 range.
RoiRect roi_pixels(const bridge::OgpRectF& roi);

// Only the region is decoded; ops fuse into it at the picture's resolution,
// then the strokes (preview pixels) are painted in region pixels. Errors: the
// region decoder's, a layer's, "ogp fusion thread pool: …".
Result<bridge::OgpInpaintFusionRoiResult> prepare_inpaint_fusion_roi(
    std::string base_path, std::string original_path, uint32_t work_width, uint32_t work_height, float preview_width,
    float preview_height, bridge::OgpRectF roi, std::vector<bridge::OgpReplaceOp> ops,
    std::vector<bridge::OgpCloneStampStroke> strokes);

}  // namespace zv::optimal_group_photo
