/*
 * Fits a similarity to two point pairs, the mean of each eye's landmarks in both faces. The public
 * functions differ only in the landmark groups they pass to the shared solver. It solves frame to
 * other and returns the inverse, so swapping the arguments reverses the mapping.
 */
#include "optimal_group_photo/fast_fusion/eye_similarity.hpp"

namespace zv::optimal_group_photo::fast_fusion {

namespace {

std::optional<Mat3> similarity_of(const Landmarks106& frame, const Landmarks106& other, std::span<const uint8_t> g1,
                                  std::span<const uint8_t> g2) {
  const Point2f f1 = mean_point(select_landmarks(frame, g1));
  const Point2f f2 = mean_point(select_landmarks(frame, g2));
  const Point2f o1 = mean_point(select_landmarks(other, g1));
  const Point2f o2 = mean_point(select_landmarks(other, g2));
  const float vx = f2.x - f1.x, vy = f2.y - f1.y;
  const float vv = vx * vx + vy * vy;
  // Written negated so that NaN also ends here, before the division by vv.
  if (!(vv >= 1.0f)) return std::nullopt;
  const float wx = o2.x - o1.x, wy = o2.y - o1.y;
  // As complex numbers, a + bi is w / v, rotation and scale in one. With v = (100, 0) and w = (50,
  // 0), a = 0.5 and b = 0.
  const float a = (wx * vx + wy * vy) / vv, b = (wy * vx - wx * vy) / vv;
  const float s = a * a + b * b;
  if (!(s >= 1e-6f)) return std::nullopt;
  // T(p) = z·p + t takes frame onto other; the result is its inverse.
  const float tx = o1.x - (a * f1.x - b * f1.y), ty = o1.y - (b * f1.x + a * f1.y);
  // Dividing the conjugate by s inverts the factor: a = 0.5 gives s = 0.25 and ai = 2.
  const float ai = a / s, bi = b / s;
  return Mat3{ai, bi, -(ai * tx + bi * ty), -bi, ai, bi * tx - ai * ty, 0, 0, 1};
}

}  // namespace

std::optional<Mat3> eye_similarity_transform(const Landmarks106& frame, const Landmarks106& other) {
  return similarity_of(frame, other, kEyeCentre1, kEyeCentre2);
}

std::optional<Mat3> eye_corner_similarity_transform(const Landmarks106& frame, const Landmarks106& other) {
  return similarity_of(frame, other, kEyeCorners1, kEyeCorners2);
}

}  // namespace zv::optimal_group_photo::fast_fusion
