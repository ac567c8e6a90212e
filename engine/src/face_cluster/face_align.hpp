#pragma once

// Five-point similarity (rotation, uniform scale, translation; no
// reflection) fitted in the least-squares sense, as faces are aligned to the
// 112-pixel chip template.

#include <array>
#include <optional>

#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::face_align {

using FivePoints = std::array<PointF, 5>;

// The five-point recognition template of a 112 x 112 chip.
inline constexpr FivePoints kChipTemplate112 = {{{38.2946f, 51.6963f},
                                                 {73.5318f, 51.5014f},
                                                 {56.0252f, 71.7366f},
                                                 {41.5493f, 92.3655f},
                                                 {70.7299f, 92.2041f}}};

// x' = a x - b y + tx, y' = b x + a y + ty.
struct Similarity {
  double a = 1, b = 0, tx = 0, ty = 0;

  std::pair<double, double> apply(double x, double y) const { return {a * x - b * y + tx, b * x + a * y + ty}; }
  double det() const { return a * a + b * b; }
  // None when the transform has no inverse.
  std::optional<Similarity> inverse() const;
};

// Umeyama's estimate; none when the source points have (almost) no spread.
std::optional<Similarity> estimate_similarity(const FivePoints& from, const FivePoints& to);

// How a second set of five points lies against a reference set: the
// similarity mapping the reference onto it and the worst single point.
// Lengths are in units of the reference's eye distance.
struct FivePointDrift {
  double scale = 1;         // the similarity's scale
  double rotation_deg = 0;  // its rotation, -180..180
  double shift = 0;         // how far it moves the reference's centroid
  double worst_point = 0;   // the largest distance of a point from its counterpart
};

// None when the reference's eyes lie in one place or either set has no
// spread (no similarity fits).
std::optional<FivePointDrift> five_point_drift(const FivePoints& reference, const FivePoints& other);

}  // namespace zv::face_cluster::face_align
