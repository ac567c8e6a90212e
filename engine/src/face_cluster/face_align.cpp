#include "face_cluster/face_align.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// Umeyama's estimate in the plane, in closed form: with the points centred,
// the scaled rotation is the covariance's rotation part over the source
// variance, its reflection-free best fit (what the 2x2 SVD with its sign
// correction gives) without a general SVD.
std::optional<Similarity> estimate_similarity(const FivePoints& from, const FivePoints& to) {
  constexpr int n = 5;
  double msx = 0, msy = 0, mdx = 0, mdy = 0;
  for (int i = 0; i < n; ++i) {
    msx += from[size_t(i)].first;
    msy += from[size_t(i)].second;
    mdx += to[size_t(i)].first;
    mdy += to[size_t(i)].second;
  }
  msx /= n, msy /= n, mdx /= n, mdy /= n;
  double spread = 0, sxx = 0, sxy = 0, syx = 0, syy = 0;  // s<dst><src> of the covariance
  for (int i = 0; i < n; ++i) {
    const double ux = from[size_t(i)].first - msx, uy = from[size_t(i)].second - msy;
    const double vx = to[size_t(i)].first - mdx, vy = to[size_t(i)].second - mdy;
    spread += ux * ux + uy * uy;
    sxx += vx * ux, sxy += vx * uy, syx += vy * ux, syy += vy * uy;
  }
  spread /= n;
  if (!(spread > 1e-12)) return std::nullopt;  // all points in one place, or not numbers
  Similarity s;
  s.a = (sxx + syy) / n / spread;
  s.b = (syx - sxy) / n / spread;
  s.tx = mdx - (s.a * msx - s.b * msy);
  s.ty = mdy - (s.b * msx + s.a * msy);
  if (!std::isfinite(s.a) || !std::isfinite(s.b) || !std::isfinite(s.tx) || !std::isfinite(s.ty)) return std::nullopt;
  return s;
}

std::optional<FivePointDrift> five_point_drift(const FivePoints& reference, const FivePoints& other) {
  const double eyes = std::hypot(double(reference[1].first) - reference[0].first,
                                 double(reference[1].second) - reference[0].second);
  if (!(eyes > 1e-6)) return std::nullopt;
  const auto there = estimate_similarity(reference, other);
  // The reverse fit too: points all in one place are reached by a
  // similarity of scale zero, yet none leads back from them.
  if (!there || !estimate_similarity(other, reference)) return std::nullopt;
  double cx = 0, cy = 0;
  FivePointDrift drift;
  for (size_t i = 0; i < reference.size(); ++i) {
    cx += reference[i].first, cy += reference[i].second;
    drift.worst_point = std::max(drift.worst_point, std::hypot(double(other[i].first) - reference[i].first,
                                                               double(other[i].second) - reference[i].second));
  }
  cx /= double(reference.size()), cy /= double(reference.size());
  const auto [mx, my] = there->apply(cx, cy);
  drift.scale = std::sqrt(there->det());
  drift.rotation_deg = std::atan2(there->b, there->a) * 180 / std::numbers::pi;
  drift.shift = std::hypot(mx - cx, my - cy) / eyes;
  drift.worst_point /= eyes;
  return drift;
}

}  // namespace zv::face_cluster::face_align
