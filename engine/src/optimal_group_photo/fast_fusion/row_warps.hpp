#pragma once

// Two whole-crop warps by one transform, sampling at pixel centres: the
// warp-and-blend of an eyes-only replacement (a similarity under a mask)
// and the perspective cut of a photo into a 512 crop.

#include <optional>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// Rows [row_begin, row_end) of `out` (512 wide, a copy of `destination`):
// where the mask is above 0.001 and the transform is given, the donor
// sample at the transformed pixel centre blended by the mask (destination
// where no sample). Without a transform the rows stay as they are.
void warp_blend_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const Plane512& mask,
                     const Rgb8Image& destination, const std::optional<Mat3>& to_donor, const Rgb8Image& donor);

// Rows [row_begin, row_end) of `out` (512 wide): the source sampled at
// (X / W, Y / W) of the transformed pixel centre, (X, Y) when |W| ≤ 1e-8;
// pixels without a sample keep their value. `source` may be a window of
// the picture to_source maps into, with its pixel (0, 0) at the picture's
// (origin_x, origin_y).
void perspective_warp_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const Mat3& to_source,
                           const Rgb8Image& source, uint32_t origin_x = 0, uint32_t origin_y = 0);

// The 512 × 512 drivers of the two kernels over the data-parallel pool.
// Errors (internal): destination not 512 × 512, an inconsistent image.
Result<Rgb8Image> warp_blend_512(const Rgb8Image& destination, const Plane512& mask,
                                 const std::optional<Mat3>& to_donor, const Rgb8Image& donor);
// Starts from black. Error (internal) for an inconsistent source.
Result<Rgb8Image> perspective_warp_512(const Mat3& to_source, const Rgb8Image& source, uint32_t origin_x = 0,
                                       uint32_t origin_y = 0);

}  // namespace zv::optimal_group_photo::fast_fusion
