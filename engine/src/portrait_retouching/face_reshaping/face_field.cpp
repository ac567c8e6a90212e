/*
 * Holds the groundwork the face warps share: parsing masks are keyed and looked up by class,
 * landmarks become points and then the measures that size the pushes, and separate displacement
 * fields are added into one. The functions keep no state. Unusable input is reported as null or
 * none and not as an error, so callers test the result before using it.
 */
#include "portrait_retouching/face_reshaping/face_field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv::face_slimming {

FaceParsingMasks to_parsing_masks(std::vector<std::pair<std::uint64_t, FloatMask>>&& batch) {
  FaceParsingMasks masks;
  // When an id occurs twice the later mask wins. The masks are moved out, so the batch holds
  // nothing useful afterwards.
  for (auto& [id, mask] : batch) masks.insert_or_assign(id, std::move(mask));
  return masks;
}

const FloatMask* parsing_class(const FaceParsingMasks* masks, std::uint64_t class_id, std::uint32_t width,
                               std::uint32_t height) {
  if (!masks) return nullptr;
  const auto it = masks->find(class_id);
  if (it == masks->end()) return nullptr;
  const FloatMask& m = it->second;
  // The length of values is checked as well as the shape, so a caller may index the whole plane.
  // The returned pointer refers into the map and lasts only as long as that entry.
  if (m.rows != height || m.cols != width || m.values.size() != m.rows * m.cols) return nullptr;
  return &m;
}

std::vector<Vec2> to_points(std::span<const bridge::F32Pair> pairs) {
  std::vector<Vec2> points;
  points.reserve(pairs.size());
  for (const auto& [x, y] : pairs) points.push_back({x, y});
  return points;
}

std::optional<FaceMeasures> compute_face_measures(std::span<const Vec2> lm) {
  if (lm.size() != kLandmarkCount) return std::nullopt;
  // Contour side two (17 … 23, 25 … 32) against side one (1 … 7, 9 … 16); 8 and 24 are left out.
  float max_x = -std::numeric_limits<float>::max(), min_x = std::numeric_limits<float>::max();
  for (std::size_t i = 17; i <= 32; ++i)
    if (i != 24) max_x = std::max(max_x, lm[i].x);
  for (std::size_t i = 1; i <= 16; ++i)
    if (i != 8) min_x = std::min(min_x, lm[i].x);
  FaceMeasures m;
  // This turns negative if side two lies left of side one; the maximum below then falls back on
  // the eye span, which cannot be negative.
  m.half_width = (max_x - min_x) * 0.5f;
  m.eye_span = std::hypot(lm[93].x - lm[35].x, lm[93].y - lm[35].y);
  m.base = std::isnan(m.eye_span) ? m.half_width : std::max(m.half_width, m.eye_span);
  // For example, half_width 100 and eye_span 66 give base 100, hence radius 40, shift 3, unit 5
  // and tolerance 10.
  m.push_radius = 0.4f * m.base;
  m.shift = 0.03f * m.base;
  m.unit = 0.05f * m.base;
  m.tolerance = 0.1f * m.base;
  m.centre = {(lm[35].x + lm[93].x + lm[80].x) / 3.0f, (lm[35].y + lm[93].y + lm[80].y) / 3.0f};
  m.eye_mid = {(lm[35].x + lm[93].x) * 0.5f, (lm[35].y + lm[93].y) * 0.5f};
  const float ax = m.eye_mid.x - lm[0].x, ay = m.eye_mid.y - lm[0].y;
  // The small term prevents a division by zero when landmark 0 coincides with the eye midpoint;
  // the axis is then (0, 0) and not a unit vector.
  const float len = std::hypot(ax, ay) + 1e-8f;
  m.axis = {ax / len, ay / len};
  m.axis_length = len;
  return m;
}

std::optional<FaceDisplacementField> merge_displacement_fields(std::optional<FaceDisplacementField> first,
                                                               std::optional<FaceDisplacementField> second) {
  if (!first) return second;
  if (!second) return first;
  // The edges are computed in 64 bits because a signed origin plus an unsigned width can exceed 32
  // bits. Right and bottom are exclusive: columns 10 … 29 and 25 … 34 give left 10, right 35 and
  // width 25, and the second field starts at offset 15.
  const int64_t left = std::min<int64_t>(first->x0, second->x0);
  const int64_t top = std::min<int64_t>(first->y0, second->y0);
  const int64_t right = std::max<int64_t>(int64_t(first->x0) + first->width, int64_t(second->x0) + second->width);
  const int64_t bottom =
      std::max<int64_t>(int64_t(first->y0) + first->height, int64_t(second->y0) + second->height);
  FaceDisplacementField out;
  out.x0 = static_cast<int32_t>(left);
  out.y0 = static_cast<int32_t>(top);
  out.width = static_cast<uint32_t>(right - left);
  out.height = static_cast<uint32_t>(bottom - top);
  // Pixels of the union that neither rectangle covers keep this 0, meaning no displacement.
  out.dx.assign(std::size_t(out.width) * out.height, 0.0f);
  out.dy.assign(out.dx.size(), 0.0f);
  for (const FaceDisplacementField* f : {&*first, &*second}) {
    const std::size_t ox = std::size_t(int64_t(f->x0) - left), oy = std::size_t(int64_t(f->y0) - top);
    const std::size_t n = std::size_t(f->width) * f->height;
    // Its rectangle has already widened the union, so the output keeps that size with zeros there.
    if (f->dx.size() < n || f->dy.size() < n) continue;  // a malformed field adds nothing
    for (std::size_t j = 0; j < f->height; ++j) {
      // Both row pointers start at column offset ox; ox_row walks the output's dx and oy_row its
      // dy. Output rows are out.width apart, source rows f->width.
      float* ox_row = out.dx.data() + (oy + j) * out.width + ox;
      float* oy_row = out.dy.data() + (oy + j) * out.width + ox;
      const float* sx = f->dx.data() + j * f->width;
      const float* sy = f->dy.data() + j * f->width;
      for (std::size_t i = 0; i < f->width; ++i) {
        ox_row[i] += sx[i];
        oy_row[i] += sy[i];
      }
    }
  }
  return out;
}

}  // namespace zv::face_slimming
