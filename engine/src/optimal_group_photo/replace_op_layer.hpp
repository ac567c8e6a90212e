#pragma once

// The donor face of one replace operation as a reference layer of a layered
// export: the donor photo aligned onto the target face by a similarity
// (through two aligned 512 crops), over a rectangle of the base, with hard
// coverage. Nothing is blended, re-posed or colour-matched.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

struct ReplaceOpLayer {
  Rgb8Image patch;             // roi_width × roi_height, black where the donor crop does not reach
  std::vector<float> coverage; // 1 from the donor crop, 0 elsewhere
};

// Crop factor of both faces: 2.3 for direct replacement, else from replace_range.
float reference_crop_factor(const bridge::OgpReplaceOp& op);

// `sx`, `sy` carry the target face into `base`'s pixels. Errors: the donor
// decoder's (before any landmark work), the landmark functions',
// "无法创建投影矩阵".
Result<ReplaceOpLayer> render_replace_op_layer(const bridge::OgpReplaceOp& op, const Rgb8Image& base, float sx,
                                               float sy, int32_t roi_x, int32_t roi_y, uint32_t roi_width,
                                               uint32_t roi_height);
// The same with the donor photo already decoded (op.donorImagePath's pixels).
Result<ReplaceOpLayer> render_replace_op_layer(const bridge::OgpReplaceOp& op, const Rgb8Image& donor,
                                               const Rgb8Image& base, float sx, float sy, int32_t roi_x, int32_t roi_y,
                                               uint32_t roi_width, uint32_t roi_height);

// The donor photo warped by `donor_to_crop` into a 512 crop, read back over
// the rectangle through `base_to_crop`.
Result<ReplaceOpLayer> paste_donor_crop(const Rgb8Image& donor, const live_portrait::Mat3& donor_to_crop,
                                        const live_portrait::Mat3& base_to_crop, int32_t roi_x, int32_t roi_y,
                                        uint32_t roi_width, uint32_t roi_height);

}  // namespace zv::optimal_group_photo
