#include "face_cluster/face_align.hpp"

#include <Eigen/Geometry>

#include <cmath>

namespace zv::face_cluster::face_align {

std::optional<Similarity> Similarity::inverse() const {
  const double d = det();
  if (!(std::fabs(d) >= 1e-12)) return std::nullopt;
  // The inverse of a similarity is a similarity: (a, b) / d, rotated translation.
  Similarity inv;
  inv.a = a / d;
  inv.b = -b / d;
  inv.tx = -(inv.a * tx - inv.b * ty);
  inv.ty = -(inv.b * tx + inv.a * ty);
  return inv;
}

std::optional<Similarity> estimate_similarity(const FivePoints& from, const FivePoints& to) {
  Eigen::MatrixXd src(2, 5), dst(2, 5);
  for (int i = 0; i < 5; ++i) {
    src(0, i) = from[size_t(i)].first;
    src(1, i) = from[size_t(i)].second;
    dst(0, i) = to[size_t(i)].first;
    dst(1, i) = to[size_t(i)].second;
  }
  const Eigen::Vector2d mean = src.rowwise().mean();
  const double spread = (src.colwise() - mean).squaredNorm() / 5.0;
  if (!(spread > 1e-12)) return std::nullopt;  // all points in one place, or not numbers
  const Eigen::Matrix3d m = Eigen::umeyama(src, dst, true);
  if (!m.allFinite()) return std::nullopt;
  Similarity s;
  s.a = m(0, 0);
  s.b = m(1, 0);
  s.tx = m(0, 2);
  s.ty = m(1, 2);
  return s;
}

}  // namespace zv::face_cluster::face_align
