/*
 * Finds 106 landmarks by aligning the face to a scaled five-point template, running the model on
 * that crop and carrying the points back through the inverted alignment matrix. Errors from
 * alignment or inference are returned to the caller unchanged, while wrong crop sizes and output
 * lengths get their own messages.
 */
#include "face_cluster/landmark.hpp"

#include <cmath>
#include <string>

#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"
#include "face_cluster/face_align.hpp"
#include "utils/affine_transform.hpp"

namespace zv::face_cluster::landmark {

Result<std::vector<PointF>> detect_landmarks_106(const ModelHandle& model, const Rgb8Image& crop) {
  const uint32_t side = model.input_width;
  if (crop.width != side || crop.height != side) {
    return make_error("2D106 输入须为 " + std::to_string(side) + "×" + std::to_string(side) + "，当前 " +
                      std::to_string(crop.width) + "×" + std::to_string(crop.height));
  }
  const size_t plane = size_t(side) * side;
  FloatTensor t{{1, 3, int64_t(side), int64_t(side)}, std::vector<float>(plane * 3)};
  // Interleaved RGB becomes three separate planes in the order blue, green, red; swapping the
  // source offsets would feed the model exchanged colours.
  for (size_t p = 0; p < plane; ++p) {
    t.data[p] = float(crop.data[p * 3 + 2]);
    t.data[plane + p] = float(crop.data[p * 3 + 1]);
    t.data[2 * plane + p] = float(crop.data[p * 3 + 0]);
  }
  // The lambda takes its session as an argument and leaves the tensor intact, so it can run again
  // on another session.
  auto out = model_registry::run_with_ep_fallback(kModelId, *model.slot, [&](OnnxSession& s) { return s.run_f32({t}); });
  if (!out.ok()) return out.error();
  // An empty output list counts as length 0, so it fails the check below before anything is
  // indexed.
  const size_t count = out->empty() ? 0 : (*out)[0].data.size();
  if (count != 212) return make_error("2D106 输出长度错误: 期望212，实际" + std::to_string(count));
  const auto& v = (*out)[0].data;
  std::vector<PointF> points(106);
  const float s = float(side);
  // Model coordinates of -1 to 1 become 0 to side: with side 112, -1 gives 0, 0 gives 56 and 1
  // gives 112.
  for (size_t i = 0; i < 106; ++i) points[i] = {((v[2 * i] + 1.0f) * 0.5f) * s, ((v[2 * i + 1] + 1.0f) * 0.5f) * s};
  return points;
}

std::array<PointF, 5> five_points_of_106(const std::vector<PointF>& points) {
  return {points[38], points[88], points[86], points[52], points[61]};
}

std::array<float, 6> invert_affine_2x3(const std::array<float, 6>& m) {
  // The determinant is that of the 2 x 2 part, which every term of the inverse divides by. For {2,
  // 0, 10, 0, 2, 20} it is 4 and the result is {0.5, 0, -5, 0, 0.5, -10}: x = 14 maps to 38, and
  // 38 * 0.5 - 5 gives 14 again.
  const float det = m[0] * m[4] - m[1] * m[3];
  if (std::fabs(det) < 1e-10f) {
    log::warn("zorvik_ai_native::utils::affine_transform", "仿射变换矩阵接近奇异，使用单位矩阵");
    return {1, 0, 0, 0, 1, 0};
  }
  // Columns of the inverse read off the mapping of (u, v) given by the formula.
  return {m[4] / det, -m[1] / det, (m[1] * m[5] - m[4] * m[2]) / det,
          -m[3] / det, m[0] / det,  (m[3] * m[2] - m[0] * m[5]) / det};
}

Result<std::vector<PointF>> detect_106_for_face(const ModelHandle& model, const Rgb8Image& photo,
                                                const FaceDetection& face) {
  const uint32_t side = model.input_width;
  // The template is laid out for a 112-pixel chip, so its points are scaled to the model's input
  // side.
  const float k = float(side) / 112.0f;
  affine_transform::FivePoints templ;
  for (size_t i = 0; i < 5; ++i) {
    templ[i] = {face_align::kChipTemplate112[i].first * k, face_align::kChipTemplate112[i].second * k};
  }
  std::optional<affine_transform::FivePoints> points;
  if (face.landmarks) {
    affine_transform::FivePoints p;
    const auto five = five_points(*face.landmarks);
    for (size_t i = 0; i < 5; ++i) p[i] = {five[i].first, five[i].second};
    points = p;
  }
  auto aligned = affine_transform::align_face_by_landmarks(photo, points, templ, side);
  if (!aligned.ok()) return aligned.error();
  auto crop_points = detect_landmarks_106(model, aligned->crop);
  if (!crop_points.ok()) return crop_points.error();
  const auto inv = invert_affine_2x3(aligned->matrix);
  for (auto& [u, v] : *crop_points) {
    // Both results are computed before either is stored, since y still needs the old u. The
    // references update the points in place.
    const float x = inv[0] * u + inv[1] * v + inv[2];
    const float y = inv[3] * u + inv[4] * v + inv[5];
    u = x;
    v = y;
  }
  return crop_points;
}

}  // namespace zv::face_cluster::landmark
