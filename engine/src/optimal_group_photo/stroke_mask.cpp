/*
 * Turns brush strokes into coverage masks over a clipped box of the image. A flat coordinate list
 * becomes points, the points are resampled into evenly spaced dabs, and one precomputed brush
 * table is stamped at each dab. union_stroke_mask runs that chain for each stroke and merges the
 * results, while cut_protection_regions edits a finished mask in place. Masks store just their
 * box, so coverage indices are relative to x0 and y0 while points and regions stay in image
 * coordinates.
 */
#include "optimal_group_photo/stroke_mask.hpp"

#include <algorithm>
#include <cmath>

namespace zv::optimal_group_photo::clone_stamp {

std::vector<StrokePoint> points_from_flat(std::span<const float> values) {
  std::vector<StrokePoint> out;
  out.reserve(values.size() / 2);
  for (size_t i = 0; i + 1 < values.size(); i += 2) out.push_back({values[i], values[i + 1]});
  return out;
}

std::vector<StrokePoint> resample_path(std::span<const StrokePoint> points, float radius) {
  if (points.empty()) return {};
  const float spacing = radius / 2.0f;
  // Written as a negated test so that a NaN radius also takes this path. The points come back
  // unchanged, since a spacing near zero would make the loop below run almost without end.
  if (!(spacing > 1e-6f)) return {points.begin(), points.end()};
  std::vector<StrokePoint> out{points[0]};
  // Distance walked since the last dab, kept across segments so that corners do not disturb the
  // spacing. With radius 10 the spacing is 5: a first segment of length 12 gets dabs at 5 and 10
  // and leaves 2, so the next segment starts at 3.
  float carry = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) {
    const StrokePoint a = points[i - 1];
    const StrokePoint b = points[i];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Repeated points have no direction, and dividing by their length would fail.
    if (len <= 1e-6f) continue;
    float t = spacing - carry;
    float last = -1.0f;
    for (; t <= len; t += spacing) {
      out.push_back({a.x + dx * t / len, a.y + dy * t / len});
      last = t;
    }
    // A negative last means that the segment was too short for a dab, so its whole length adds to
    // the distance carried over.
    carry = last >= 0.0f ? len - last : carry + len;
  }
  return out;
}

namespace {

// The brush as a k × k table of coverage, k odd.
std::vector<float> brush_stamp(float r, float hardness, int k) {
  const float h = std::clamp(hardness, 0.0f, 1.0f);
  const float c = float(k) / 2.0f;
  // A falloff ring of almost no width counts as hard too, which keeps the division by r - inner
  // away from zero.
  const bool hard = h >= 0.99f || r - h * r <= 1e-6f;
  const float inner = h * r;
  std::vector<float> stamp(size_t(k) * size_t(k), 0.0f);
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < k; ++i) {
      const float dx = float(i) + 0.5f - c;
      const float dy = float(j) + 0.5f - c;
      const float d = std::sqrt(dx * dx + dy * dy);
      float v = 0.0f;
      if (hard) {
        v = d < r ? 1.0f : 0.0f;
      } else if (d >= r) {
        v = 0.0f;
      } else if (d <= inner) {
        v = 1.0f;
      } else {
        // Linear falloff from the solid core to the rim: with r 4 and hardness 0.5 the core ends
        // at 2, and a cell at distance 3 gets 0.5.
        v = std::clamp((r - d) / (r - inner), 0.0f, 1.0f);
      }
      stamp[size_t(j) * size_t(k) + size_t(i)] = v;
    }
  }
  return stamp;
}

}  // namespace

std::optional<StrokeMask> stroke_mask(uint32_t width, uint32_t height, std::span<const StrokePoint> points,
                                      float radius, float hardness) {
  if (points.empty() || width == 0 || height == 0) return std::nullopt;
  const float r = std::max(radius, 1.0f);
  // Rounding the radius up before doubling keeps k odd and the whole brush inside the table: r 2.5
  // gives 7 cells, with the middle one centred on the dab.
  const int k = std::max(3, 2 * int(std::ceil(r)) + 1);
  const float c = float(k) / 2.0f;
  float min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const StrokePoint& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  // The box is the extent of the points widened by half the table and clipped to the image. Both
  // x1 and y1 are inclusive here, so a box wholly outside the image ends up with its end before
  // its start.
  const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(min_x - c)));
  const int64_t x1 = std::min<int64_t>(int64_t(width) - 1, int64_t(std::ceil(max_x + c)));
  const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(min_y - c)));
  const int64_t y1 = std::min<int64_t>(int64_t(height) - 1, int64_t(std::ceil(max_y + c)));
  if (x1 < x0 || y1 < y0) return std::nullopt;

  const std::vector<float> stamp = brush_stamp(r, hardness, k);
  StrokeMask m;
  m.x0 = uint32_t(x0);
  m.y0 = uint32_t(y0);
  m.width = uint32_t(x1 - x0 + 1);
  m.height = uint32_t(y1 - y0 + 1);
  m.coverage.assign(size_t(m.width) * m.height, 0.0f);
  for (const StrokePoint& p : points) {
    // Image position of the table's top left corner. For a point at x 10 and k 3 it is 8.5, so
    // pixels 9, 10 and 11 read cells 0, 1 and 2, and pixel 8, which the rounded-down start lets
    // in, is skipped as negative.
    const float ox = p.x - c;
    const float oy = p.y - c;
    const int64_t ya = std::max<int64_t>(y0, int64_t(std::floor(oy)));
    const int64_t yb = std::min<int64_t>(y1, int64_t(std::ceil(oy + float(k) - 1.0f)));
    const int64_t xa = std::max<int64_t>(x0, int64_t(std::floor(ox)));
    const int64_t xb = std::min<int64_t>(x1, int64_t(std::ceil(ox + float(k) - 1.0f)));
    for (int64_t y = ya; y <= yb; ++y) {
      const float fy = float(y) - oy;
      if (fy < 0.0f) continue;
      const int64_t cj = int64_t(std::floor(fy));
      if (cj >= k) continue;
      for (int64_t x = xa; x <= xb; ++x) {
        const float fx = float(x) - ox;
        if (fx < 0.0f) continue;
        const int64_t ci = int64_t(std::floor(fx));
        if (ci >= k) continue;
        const float v = stamp[size_t(cj) * size_t(k) + size_t(ci)];
        if (!(v > 0.0f)) continue;
        float& cov = m.coverage[size_t(y - y0) * m.width + size_t(x - x0)];
        cov = std::max(cov, v);
      }
    }
  }
  return m;
}

void cut_protection_regions(StrokeMask& mask, std::span<const OgpStrokeProtectionRegion> regions) {
  for (const OgpStrokeProtectionRegion& r : regions) {
    // Empty, negative and NaN sizes are skipped, which also keeps the ellipse test from dividing
    // by zero.
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) continue;
    const float rx = r.width / 2.0f;
    const float ry = r.height / 2.0f;
    const float ex = r.x + rx;
    const float ey = r.y + ry;
    const int64_t xa = std::max<int64_t>(int64_t(mask.x0), int64_t(std::floor(r.x)));
    const int64_t xb = std::min<int64_t>(int64_t(mask.x0) + mask.width - 1, int64_t(std::ceil(r.x + r.width)));
    const int64_t ya = std::max<int64_t>(int64_t(mask.y0), int64_t(std::floor(r.y)));
    const int64_t yb = std::min<int64_t>(int64_t(mask.y0) + mask.height - 1, int64_t(std::ceil(r.y + r.height)));
    for (int64_t y = ya; y <= yb; ++y) {
      const float cy = float(y) + 0.5f;
      // The far edge is excluded, so a region from 2 with size 3 clears pixels 2, 3 and 4 but not
      // 5, whose centre is at 5.5.
      if (cy < r.y || cy >= r.y + r.height) continue;
      for (int64_t x = xa; x <= xb; ++x) {
        const float cx = float(x) + 0.5f;
        if (cx < r.x || cx >= r.x + r.width) continue;
        if (r.shape != 0) {
          const float nx = (cx - ex) / rx;
          const float ny = (cy - ey) / ry;
          if (nx * nx + ny * ny > 1.0f) continue;
        }
        mask.coverage[size_t(y - int64_t(mask.y0)) * mask.width + size_t(x - int64_t(mask.x0))] = 0.0f;
      }
    }
  }
}

// Strokes without points or without a box in the image are left out of both the union and the mean
// opacity. The pointers are dereferenced unchecked, so none may be null.
std::optional<UnionStrokeMask> union_stroke_mask(uint32_t width, uint32_t height,
                                                 std::span<const OgpCloneStampStroke* const> strokes) {
  std::vector<std::pair<StrokeMask, float>> kept;
  float sum = 0.0f;
  for (const OgpCloneStampStroke* s : strokes) {
    const std::vector<StrokePoint> pts = points_from_flat(s->points);
    if (pts.empty()) continue;
    // Raised to 1 before resampling, so that the dab spacing matches the radius stroke_mask stamps
    // with.
    const float r = std::max(s->brushRadius, 1.0f);
    const float op = std::clamp(s->opacity, 0.0f, 1.0f);
    std::optional<StrokeMask> m = stroke_mask(width, height, resample_path(pts, r), r, s->hardness);
    if (!m) continue;
    kept.emplace_back(std::move(*m), op);
    sum += op;
  }
  if (kept.empty()) return std::nullopt;
  uint32_t x0 = kept[0].first.x0, y0 = kept[0].first.y0;
  // Unlike in stroke_mask, x1 and y1 are exclusive here, so the union's size is a plain
  // difference.
  uint32_t x1 = x0 + kept[0].first.width, y1 = y0 + kept[0].first.height;
  for (const auto& [m, op] : kept) {
    x0 = std::min(x0, m.x0);
    y0 = std::min(y0, m.y0);
    x1 = std::max(x1, m.x0 + m.width);
    y1 = std::max(y1, m.y0 + m.height);
  }
  UnionStrokeMask u;
  u.mask.x0 = x0;
  u.mask.y0 = y0;
  u.mask.width = x1 - x0;
  u.mask.height = y1 - y0;
  u.mask.coverage.assign(size_t(u.mask.width) * u.mask.height, 0.0f);
  for (const auto& [m, op] : kept) {
    for (uint32_t y = 0; y < m.height; ++y) {
      for (uint32_t x = 0; x < m.width; ++x) {
        const float v = m.coverage[size_t(y) * m.width + x] * op;
        float& cov = u.mask.coverage[size_t(m.y0 + y - y0) * u.mask.width + (m.x0 + x - x0)];
        if (std::isnan(cov) || v > cov) cov = v;
      }
    }
  }
  // A plain mean over the kept strokes, whatever their area: opacities 1 and 0.5 give 0.75.
  u.mean_opacity = sum / float(kept.size());
  return u;
}

}  // namespace zv::optimal_group_photo::clone_stamp
