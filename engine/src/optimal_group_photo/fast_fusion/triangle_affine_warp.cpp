#include "optimal_group_photo/fast_fusion/triangle_affine_warp.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/parallel/parallel_rows.hpp"
#include "common/saturating_cast.hpp"
#include "common/image/bilinear_cell_fixed.hpp"
#include "optimal_group_photo/fast_fusion/eye_similarity.hpp"

namespace zv::optimal_group_photo::fast_fusion {

namespace {

constexpr std::array<Point2f, 8> kBorderAnchors = {{{0, 0},
                                                    {255.5f, 0},
                                                    {511, 0},
                                                    {511, 255.5f},
                                                    {511, 511},
                                                    {255.5f, 511},
                                                    {0, 511},
                                                    {0, 255.5f}}};

std::vector<uint8_t> warp_control_indices() {
  std::vector<uint8_t> idx(kContour.begin(), kContour.end());
  idx.insert(idx.end(), kBrow1.begin(), kBrow1.end());
  idx.insert(idx.end(), kNose.begin(), kNose.end());
  idx.insert(idx.end(), kBrow2.begin(), kBrow2.end());
  return idx;
}

int64_t saturate_row(double v) {
  if (std::isnan(v)) return 0;
  return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

// One triangle's barycentric weights λ0 = a0 + b0 · qx, λ1 = a1 + b1 · qx
// and source point (cx + dx · qx, cy + dy · qx) along an output row.
struct TriangleRowSpan {
  double a0, b0, a1, b1, cx, dx, cy, dy;
};

// Pixels lo..hi of one output row from inside the triangle. Each λ and each
// source coordinate is monotonic in x (every step rounds monotonically), so
// the pixels inside the triangle whose source point has a sample form one
// run: its ends are found with the exact test and the run is sampled
// without one. Everything by value: the byte stores could otherwise reach
// what a reference points at.
void sample_triangle_row(const TriangleRowSpan t, int64_t lo, int64_t hi, const image_utils::FixedCellSource cells,
                         double sx_max, double sy_max, uint8_t* row) {
  const auto inside = [&](int64_t x) {
    const double qx = double(x) + 0.5;
    const double l0 = t.a0 + t.b0 * qx, l1 = t.a1 + t.b1 * qx, l2 = 1 - l0 - l1;
    if (l0 < -1e-6 || l1 < -1e-6 || l2 < -1e-6) return false;
    const double sx = t.cx + t.dx * qx, sy = t.cy + t.dy * qx;
    return sx >= 0 && sx <= sx_max && sy >= 0 && sy <= sy_max;
  };
  while (lo <= hi && !inside(lo)) ++lo;
  while (hi >= lo && !inside(hi)) --hi;
  for (int64_t x = lo; x <= hi; ++x) {
    const double qx = double(x) + 0.5;
    const double sx = t.cx + t.dx * qx, sy = t.cy + t.dy * qx;
    const uint32_t x0 = uint32_t(sx), y0 = uint32_t(sy);  // sx, sy ≥ 0: truncation is the floor
    const uint32_t rgb =
        image_utils::fixed_cell(cells, x0, y0, image_utils::fixed_cell_weights(float(sx - x0), float(sy - y0)));
    // Four bytes where the next pixel of the run comes after: its first
    // byte is written again.
    if (x < hi)
      std::memcpy(row + std::size_t(x) * 3, &rgb, 4);
    else
      image_utils::store_rgb(rgb, row + std::size_t(x) * 3);
  }
}

}  // namespace

WarpMesh build_warp_mesh(const Landmarks106& donor, const Landmarks106& target, uint32_t height) {
  WarpMesh mesh;
  static const std::vector<uint8_t> control = warp_control_indices();
  for (uint8_t i : control) {
    mesh.destination.push_back({double(target[i].x), double(target[i].y)});
    mesh.source.push_back({double(donor[i].x), double(donor[i].y)});
  }
  const std::optional<Mat3> m = eye_similarity_transform(donor, target);
  for (const Point2f& a : kBorderAnchors) {
    mesh.destination.push_back({double(a.x), double(a.y)});
    const Point2f s = m ? apply_affine(*m, a) : a;
    mesh.source.push_back({double(s.x), double(s.y)});
  }
  mesh.triangles = delaunay_triangles(mesh.destination);
  mesh.row_buckets.assign(height, {});
  for (uint32_t t = 0; t < mesh.triangles.size(); ++t) {
    const Triangle& tri = mesh.triangles[t];
    double lo = mesh.destination[tri[0]][1], hi = lo;
    for (int k = 1; k < 3; ++k) {
      lo = std::min(lo, mesh.destination[tri[k]][1]);
      hi = std::max(hi, mesh.destination[tri[k]][1]);
    }
    const int64_t ymin = std::max<int64_t>(0, saturate_row(std::floor(lo)));
    const int64_t ymax = std::min<int64_t>(int64_t(height) - 1, saturate_row(std::ceil(hi)));
    for (int64_t y = ymin; y <= ymax; ++y) mesh.row_buckets[std::size_t(y)].push_back(t);
  }
  return mesh;
}

void triangle_warp_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const WarpMesh& mesh,
                        const Rgb8Image& donor) {
  if (out.width == 0 || donor.width == 0 || donor.height == 0) return;
  const image_utils::FixedCellSource cells(donor);
  const double sx_max = double(donor.width) - 1.001, sy_max = double(donor.height) - 1.001;
  for (std::size_t y = row_begin; y < row_end && y < mesh.row_buckets.size(); ++y) {
    const double qy = double(y) + 0.5;
    for (uint32_t t : mesh.row_buckets[y]) {
      const Triangle& tri = mesh.triangles[t];
      const Point2d &d0 = mesh.destination[tri[0]], &d1 = mesh.destination[tri[1]], &d2 = mesh.destination[tri[2]];
      const double xlo = std::min({d0[0], d1[0], d2[0]}), xhi = std::max({d0[0], d1[0], d2[0]});
      const int64_t xmin = std::max<int64_t>(0, saturate_row(std::floor(xlo)));
      const int64_t xmax = std::min<int64_t>(int64_t(out.width) - 1, saturate_row(std::ceil(xhi)));
      if (xmax < xmin) continue;
      const double det = (d1[1] - d2[1]) * (d0[0] - d2[0]) + (d2[0] - d1[0]) * (d0[1] - d2[1]);
      if (std::fabs(det) < 1e-9) continue;
      const Point2d &s0 = mesh.source[tri[0]], &s1 = mesh.source[tri[1]], &s2 = mesh.source[tri[2]];
      // On this row each λ is linear in qx: visit only the span where all
      // three can be inside (one pixel of slack), then test exactly.
      const double b0 = (d1[1] - d2[1]) / det, a0 = (d2[0] - d1[0]) * (qy - d2[1]) / det - b0 * d2[0];
      const double b1 = (d2[1] - d0[1]) / det, a1 = (d0[0] - d2[0]) * (qy - d2[1]) / det - b1 * d2[0];
      int64_t lo = xmin, hi = xmax;
      bool empty = false;
      for (const auto& [a, b] : {std::pair{a0, b0}, std::pair{a1, b1}, std::pair{1 - a0 - a1, -b0 - b1}}) {
        if (b > 1e-12)
          lo = std::max(lo, saturate_row(std::floor((-1e-6 - a) / b - 0.5)) - 1);
        else if (b < -1e-12)
          hi = std::min(hi, saturate_row(std::ceil((-1e-6 - a) / b - 0.5)) + 1);
        else if (a < -1e-6 - 1e-9)
          empty = true;
      }
      if (empty) continue;
      // The source point is linear in qx too: sx = cx + dx · qx.
      const double s0x = s0[0] - s2[0], s1x = s1[0] - s2[0], s0y = s0[1] - s2[1], s1y = s1[1] - s2[1];
      const TriangleRowSpan span{a0, b0, a1, b1, s2[0] + a0 * s0x + a1 * s1x, b0 * s0x + b1 * s1x,
                                 s2[1] + a0 * s0y + a1 * s1y, b0 * s0y + b1 * s1y};
      sample_triangle_row(span, lo, hi, cells, sx_max, sy_max, out.data.data() + y * out.width * 3);
    }
  }
}

Result<Rgb8Image> piecewise_affine_warp(const Rgb8Image& donor_crop, const Rgb8Image& target_crop,
                                        const Landmarks106& donor, const Landmarks106& target) {
  if (!donor_crop.consistent() || !target_crop.consistent())
    return make_error("直接换脸：图像尺寸不符", "internal");
  Rgb8Image out = target_crop;
  if (out.width == 0 || out.height == 0) return out;
  const WarpMesh mesh = build_warp_mesh(donor, target, out.height);
  if (mesh.triangles.empty()) return out;
  parallel_rows(out.height, [&](std::size_t b, std::size_t e) { triangle_warp_rows(out, b, e, mesh, donor_crop); });
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion
