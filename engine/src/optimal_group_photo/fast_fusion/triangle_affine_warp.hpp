#pragma once

// The donor crop warped onto the target crop triangle by triangle: the
// donor's contour, brows and nose land on the target's, the eyes and mouth
// ride along inside their triangles, and eight border anchors (moved by the
// eye similarity on the donor side) carry the rest of the crop.

#include <array>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/fast_fusion/delaunay.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"

namespace zv::optimal_group_photo::fast_fusion {

inline constexpr std::size_t kWarpControlLandmarks = 66;
inline constexpr std::size_t kWarpControlPoints = 74;

// One triangle's rows [y_min, y_max] and columns [x_min, x_max] (its
// destination box within the output) and, along the row through qy, its
// barycentric weights λ0 = a0 + a0y · qy + b0 · qx, λ1 likewise and its
// source point (cx + cxy · qy + dx · qx, cy + cyy · qy + dy · qx). A
// degenerate triangle (|det| < 1e-9) or one past the output has no rows.
// The reciprocals of b0, b1 and b2 = −b0 − b1 bound a row's span.
struct WarpTriangle {
  int64_t y_min = 0, y_max = -1, x_min = 0, x_max = -1;
  double a0 = 0, a0y = 0, b0 = 0, a1 = 0, a1y = 0, b1 = 0;
  std::array<double, 3> inverse_b{};
  double cx = 0, cxy = 0, dx = 0, cy = 0, cyy = 0, dy = 0;
};

// The triangulated control points of one warp and the triangles' row
// coefficients (in triangle order: where two cover a pixel the later wins).
struct WarpMesh {
  std::vector<Point2d> destination, source;
  std::vector<Triangle> triangles;
  std::vector<WarpTriangle> rows;
};

// Destination: target control landmarks then anchors; source: donor
// control landmarks then the anchors carried into the donor frame.
WarpMesh build_warp_mesh(const Landmarks106& donor, const Landmarks106& target, uint32_t width, uint32_t height);

// Writes the covered pixels of rows [row_begin, row_end) of `out` (the
// warp's output, width × height as the mesh's) sampled from donor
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
