#include "optimal_group_photo/fast_fusion/triangle_affine_warp.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/parallel/parallel_rows.hpp"
#include "common/saturating_cast.hpp"
#include "common/image/bilinear_cell_fixed.hpp"
#include "optimal_group_photo/fast_fusion/contour_clearance.hpp"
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
  if (lo > hi) return;
  const double q = double(lo) + 0.5;
  image_utils::sample_fixed_run(cells, float(t.cx + t.dx * q), float(t.dx), float(t.cy + t.dy * q), float(t.dy),
                                uint32_t(hi - lo + 1), row + std::size_t(lo) * 3);
}

}  // namespace

WarpMesh build_warp_mesh(const Landmarks106& donor, const Landmarks106& target, uint32_t width, uint32_t height) {
  WarpMesh mesh;
  static const std::vector<uint8_t> control = warp_control_indices();
  // So that a far eye's corner is carried from beside the donor's eye, not
  // from beyond the donor's cheek.
  const Landmarks106 to = contour_clear_of_eyes(target), from = contour_clear_of_eyes(donor);
  for (uint8_t i : control) {
    mesh.destination.push_back({double(to[i].x), double(to[i].y)});
    mesh.source.push_back({double(from[i].x), double(from[i].y)});
  }
  const std::optional<Mat3> m = eye_similarity_transform(donor, target);
  for (const Point2f& a : kBorderAnchors) {
    mesh.destination.push_back({double(a.x), double(a.y)});
    const Point2f s = m ? apply_affine(*m, a) : a;
    mesh.source.push_back({double(s.x), double(s.y)});
  }
  mesh.triangles = delaunay_triangles(mesh.destination);
  mesh.rows.reserve(mesh.triangles.size());
  for (const Triangle& tri : mesh.triangles) {
    WarpTriangle& r = mesh.rows.emplace_back();
    const Point2d &d0 = mesh.destination[tri[0]], &d1 = mesh.destination[tri[1]], &d2 = mesh.destination[tri[2]];
    const double det = (d1[1] - d2[1]) * (d0[0] - d2[0]) + (d2[0] - d1[0]) * (d0[1] - d2[1]);
    if (!(std::fabs(det) >= 1e-9)) continue;
    r.y_min = std::max<int64_t>(0, saturate_row(std::floor(std::min({d0[1], d1[1], d2[1]}))));
    r.y_max = std::min<int64_t>(int64_t(height) - 1, saturate_row(std::ceil(std::max({d0[1], d1[1], d2[1]}))));
    r.x_min = std::max<int64_t>(0, saturate_row(std::floor(std::min({d0[0], d1[0], d2[0]}))));
    r.x_max = std::min<int64_t>(int64_t(width) - 1, saturate_row(std::ceil(std::max({d0[0], d1[0], d2[0]}))));
    // λ0 = ((d1y − d2y)(qx − d2x) + (d2x − d1x)(qy − d2y)) / det, λ1 likewise.
    r.b0 = (d1[1] - d2[1]) / det, r.a0y = (d2[0] - d1[0]) / det, r.a0 = -r.a0y * d2[1] - r.b0 * d2[0];
    r.b1 = (d2[1] - d0[1]) / det, r.a1y = (d0[0] - d2[0]) / det, r.a1 = -r.a1y * d2[1] - r.b1 * d2[0];
    r.inverse_b = {1 / r.b0, 1 / r.b1, 1 / (-r.b0 - r.b1)};
    // The source point s2 + λ0 (s0 − s2) + λ1 (s1 − s2).
    const Point2d &s0 = mesh.source[tri[0]], &s1 = mesh.source[tri[1]], &s2 = mesh.source[tri[2]];
    const double s0x = s0[0] - s2[0], s1x = s1[0] - s2[0], s0y = s0[1] - s2[1], s1y = s1[1] - s2[1];
    r.cx = s2[0] + r.a0 * s0x + r.a1 * s1x, r.cxy = r.a0y * s0x + r.a1y * s1x, r.dx = r.b0 * s0x + r.b1 * s1x;
    r.cy = s2[1] + r.a0 * s0y + r.a1 * s1y, r.cyy = r.a0y * s0y + r.a1y * s1y, r.dy = r.b0 * s0y + r.b1 * s1y;
  }
  return mesh;
}

void triangle_warp_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const WarpMesh& mesh,
                        const Rgb8Image& donor) {
  if (out.width == 0 || donor.width == 0 || donor.height == 0) return;
  const image_utils::FixedCellSource cells(donor);
  const double sx_max = double(donor.width) - 1.001, sy_max = double(donor.height) - 1.001;
  for (std::size_t y = row_begin; y < row_end && y < out.height; ++y) {
    // Each pixel is sampled at its centre, as the other warps of the
    // replacement sample theirs.
    const double qy = double(y) + 0.5;
    for (const WarpTriangle& r : mesh.rows) {
      if (int64_t(y) < r.y_min || int64_t(y) > r.y_max || r.x_max < r.x_min) continue;
      const double a0 = r.a0 + r.a0y * qy, a1 = r.a1 + r.a1y * qy;
      // On this row each λ is linear in qx: visit only the span where all
      // three can be inside (one pixel of slack), then test exactly.
      int64_t lo = r.x_min, hi = r.x_max;
      bool empty = false;
      const std::array<double, 3> as = {a0, a1, 1 - a0 - a1}, bs = {r.b0, r.b1, -r.b0 - r.b1};
      for (std::size_t k = 0; k < 3; ++k) {
        const double a = as[k], b = bs[k];
        if (b > 1e-12)
          lo = std::max(lo, saturate_row(std::floor((-1e-6 - a) * r.inverse_b[k] - 0.5)) - 1);
        else if (b < -1e-12)
          hi = std::min(hi, saturate_row(std::ceil((-1e-6 - a) * r.inverse_b[k] - 0.5)) + 1);
        else if (a < -1e-6 - 1e-9)
          empty = true;
      }
      if (empty || lo > hi) continue;
      const TriangleRowSpan span{a0, r.b0, a1, r.b1, r.cx + r.cxy * qy, r.dx, r.cy + r.cyy * qy, r.dy};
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
  const WarpMesh mesh = build_warp_mesh(donor, target, out.width, out.height);
  if (mesh.triangles.empty()) return out;
  // About 64 K pixels a task, OpenCV's own grain for its warps: finer
  // tasks cost more in waking the pool than they gain on a 512 crop.
  parallel_rows(out.height, [&](std::size_t b, std::size_t e) { triangle_warp_rows(out, b, e, mesh, donor_crop); },
                std::max<std::size_t>(1, (std::size_t(1) << 14) / out.width));
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion
