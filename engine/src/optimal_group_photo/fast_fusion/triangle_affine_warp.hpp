#pragma once

// The donor crop warped onto the target crop triangle by triangle: the
// donor's contour, brows and nose land on the target's, the eyes and mouth
// ride along inside their triangles, and eight border anchors (moved by the
// eye similarity on the donor side) carry the rest of the crop.

#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/fast_fusion/delaunay.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"

namespace zv::optimal_group_photo::fast_fusion {

inline constexpr std::size_t kWarpControlLandmarks = 66;
inline constexpr std::size_t kWarpControlPoints = 74;

// The triangulated control points of one warp and, per output row, the
// triangles whose destination box touches it (in triangle order).
struct WarpMesh {
  std::vector<Point2d> destination, source;
  std::vector<Triangle> triangles;
  std::vector<std::vector<uint32_t>> row_buckets;
};

// Destination: target control landmarks then anchors; source: donor
// control landmarks then the anchors carried into the donor frame.
WarpMesh build_warp_mesh(const Landmarks106& donor, const Landmarks106& target, uint32_t height);

// Writes the covered pixels of rows [row_begin, row_end) of `out` (the
// warp's output, width × height as the mesh's buckets) sampled from donor
// at the barycentric source point of each pixel centre; pixels whose source
// point falls outside [0, size − 1.001] keep their value.
void triangle_warp_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const WarpMesh& mesh,
                        const Rgb8Image& donor);

// A new image of the target crop's size: the target where no triangle or no
// donor sample reaches, the warped donor elsewhere. Error (internal) for an
// inconsistent image.
Result<Rgb8Image> piecewise_affine_warp(const Rgb8Image& donor_crop, const Rgb8Image& target_crop,
                                        const Landmarks106& donor, const Landmarks106& target);

}  // namespace zv::optimal_group_photo::fast_fusion
