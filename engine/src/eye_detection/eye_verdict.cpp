/*
 * Decides from a face tile and its mesh points whether both eyes are closed. judge_eyes boxes each
 * eye, maps the boxes to photo coordinates, crops a square per eye from the tile and hands it to
 * the caller's classify function. The boxes stay in the mesh's coordinates for cropping, while the
 * mapped rectangles serve the edge test and the reported regions. An empty optional means no
 * verdict, which is different from a verdict of not closed.
 */
#include "eye_detection/eye_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv::eye_detection {

// Boxes an eye around the middle of its contour, sized mostly by width because the height
// collapses when the lids shut. With w = 40, h = 2 and corners 30 apart, we = 40, flat = 0.77 and
// hx = 30.96; hy is then 13.7 and not the 2.7 that the height alone would give.
std::optional<EyeBox> eye_box(const std::vector<affine_transform::Point2f>& points,
                              const std::array<size_t, 16>& contour, size_t corner_a, size_t corner_b) {
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (size_t i : contour) {
    min_x = std::min(min_x, points[i].x);
    max_x = std::max(max_x, points[i].x);
    min_y = std::min(min_y, points[i].y);
    max_y = std::max(max_y, points[i].y);
  }
  const float w = max_x - min_x, h = max_y - min_y;
  const float cx = (min_x + max_x) / 2, cy = (min_y + max_y) / 2;
  const float d = std::hypot(points[corner_a].x - points[corner_b].x, points[corner_a].y - points[corner_b].y);
  // The corner distance can widen the box when the contour is narrower than the corners suggest;
  // the floor of 2 keeps the division below from reaching 0.
  const float we = std::max({w, 2.0f, 1.15f * d});
  const float he = std::max(h, 2.0f);
  // Is 0 once the height is at least 0.22 of the width and rises to 1 as the eye flattens.
  const float flat = std::clamp((0.22f - he / we) / 0.22f, 0.0f, 1.0f);
  const float hx = we * 1.8f * 0.5f * 0.86f;
  // Written as a negated >= so that NaN from bad mesh points is rejected as well.
  if (!(hx >= 4.0f)) return std::nullopt;
  const float hy = std::max(hx * (0.35f + 0.12f * flat), he * 1.8f * 0.75f);
  if (!(hy >= 4.0f)) return std::nullopt;
  return EyeBox{cx - hx, cy - hy, cx + hx, cy + hy};
}

// Cuts a square around the box centre with the longer side as its length, clipped to the face and
// padded with grey back to a square.
std::optional<Rgb8Image> crop_eye_square(const Rgb8Image& face, const EyeBox& box) {
  if (face.width == 0 || face.height == 0) return std::nullopt;
  const float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  const float half = std::max(std::max(box.x1 - box.x0, 1.0f), std::max(box.y1 - box.y0, 1.0f)) / 2;
  const auto span = [](float centre, float h, uint32_t size, int64_t& lo, int64_t& hi) {
    // The lower bound stops at the last pixel and the upper one at the size, so a span wholly
    // outside on either side yields no crop or a sliver, never an out-of-range read.
    lo = std::clamp<int64_t>(int64_t(std::trunc(centre - h)), 0, int64_t(size) - 1);
    hi = std::clamp<int64_t>(int64_t(std::trunc(centre + h)), 0, int64_t(size));
    return lo < hi;
  };
  int64_t left, right, top, bottom;
  if (!span(cx, half, face.width, left, right) || !span(cy, half, face.height, top, bottom)) return std::nullopt;
  const uint32_t w = uint32_t(std::min<int64_t>(face.width - left, right - left));
  const uint32_t h = uint32_t(std::min<int64_t>(face.height - top, bottom - top));
  const uint32_t side = std::max(w, h);
  Rgb8Image out{side, side, std::vector<uint8_t>(size_t(side) * side * 3, 128)};
  // Centres what was clipped. A 62-wide square starting at x = -20 keeps 42 columns, and (62 - 42)
  // / 2 leaves 10 grey columns on the left.
  const uint32_t ox = (side - w) / 2, oy = (side - h) / 2;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = face.data.data() + ((size_t(top) + y) * face.width + size_t(left)) * 3;
    std::copy(src, src + size_t(w) * 3, out.data.data() + ((size_t(oy) + y) * side + ox) * 3);
  }
  return out;
}

// Maps all four corners, since a rotation can make any of them the extreme one. The result is
// left, top, width, height, unlike the two corners of EyeBox.
std::array<float, 4> affine_box_bounds(const EyeBox& box, const affine_transform::Affine& m) {
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const auto& [x, y] : {std::pair{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}}) {
    const float px = m[0] * x + m[1] * y + m[2], py = m[3] * x + m[4] * y + m[5];
    min_x = std::min(min_x, px);
    max_x = std::max(max_x, px);
    min_y = std::min(min_y, py);
    max_y = std::max(max_y, py);
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

std::optional<EyeVerdict> judge_eyes(const Rgb8Image& face, const std::vector<affine_transform::Point2f>& mesh,
                                     const TilePlacement& placement, const EyeClassify& classify, float threshold) {
  // The mesh is indexed with fixed point numbers below, so its length must be checked first.
  if (mesh.size() < kMinMeshPoints) return std::nullopt;
  const auto box_a = eye_box(mesh, kContourA, 362, 263);
  if (!box_a) return std::nullopt;
  const auto box_b = eye_box(mesh, kContourB, 33, 133);
  if (!box_b) return std::nullopt;
  // Scales from a 1024-wide tile to the photo. With side 512 and left 100, tile x 300 lands at 300
  // × 0.5 + 100 = 250.
  const float k = float(placement.side) / 1024.0f;
  const auto in_photo = [&](const EyeBox& box) {
    const auto r = affine_box_bounds(box, placement.face_to_tile);
    return std::array<float, 4>{r[0] * k + float(placement.left), r[1] * k + float(placement.top), r[2] * k, r[3] * k};
  };
  // What lies past the photo's edge is padding, which reads as anything.
  const auto inside = [&](const std::array<float, 4>& r) {
    // With no photo size given, the edge test is off and both eyes count as seen.
    if (placement.photo_width == 0 || placement.photo_height == 0) return true;
    const float cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2;
    return cx >= 0 && cy >= 0 && cx < float(placement.photo_width) && cy < float(placement.photo_height);
  };
  const std::array<float, 4> region_a = in_photo(*box_a), region_b = in_photo(*box_b);
  bool seen_a = inside(region_a), seen_b = inside(region_b);
  // A box wholly past the edge is judged on its clamped tile, as any other.
  if (!seen_a && !seen_b) seen_a = seen_b = true;
  const auto judge = [&](const EyeBox& box) -> std::optional<eye_classifier::EyeProbabilities> {
    const auto crop = crop_eye_square(face, box);
    if (!crop) return std::nullopt;
    auto p = classify(*crop);
    if (!p.ok()) return std::nullopt;
    return *p;
  };
  std::optional<eye_classifier::EyeProbabilities> a, b;
  // An eye that is seen must be judged, otherwise the face gets no verdict; an eye past the edge
  // is skipped and leaves its optional empty.
  if (seen_a && !(a = judge(*box_a))) return std::nullopt;
  if (seen_b && !(b = judge(*box_b))) return std::nullopt;
  EyeVerdict v;
  // A skipped eye counts as 1, so the minimum comes from the eye that was judged.
  v.min_open = std::min(a ? a->open : 1.0f, b ? b->open : 1.0f);
  // Needs both eyes judged and both strictly above the threshold, so a face with one eye past the
  // photo's edge is never reported closed.
  v.closed = a && b && a->closed > threshold && b->closed > threshold;
  if (v.closed) {
    for (const auto& r : {region_a, region_b}) v.regions.push_back({r[0], r[1], r[2], r[3]});
  }
  return v;
}

}  // namespace zv::eye_detection
