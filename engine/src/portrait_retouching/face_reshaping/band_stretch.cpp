/*
 * Turns four face-proportion strengths into a displacement field that stretches sections of the
 * face along the line from a pivot between landmarks 35 and 93 to landmark 0. band_layout measures
 * positions on that axis, builds up to four bands and picks the image region. The GPU kernel, or
 * band_stretch_planes_cpu if that is unavailable or fails, then maps each pixel through the bands
 * in order and fades the result towards the sides. Band order matters twice, because each accepted
 * band moves the working landmarks that place the next one, and the pixel pass chains the bands
 * likewise. band_stretch ends with eye protection on either path.
 */
#include "portrait_retouching/face_reshaping/band_stretch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/eye_protection.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/face_reshaping/slimming_log.hpp"

namespace zv::face_slimming {
namespace {

// Cubic Hermite curve from (a, A) to (c, C) with slope 1 at both ends, so it joins the unchanged
// and the evenly shifted sections without a kink. Ramping 10…20 onto 10…25, v = 15 gives 0.5 · 10
// + 0.5 · 25 = 17.5, as the slope terms cancel halfway. An interval shorter than 0.001 becomes a
// plain shift, which avoids dividing by almost zero.
float hermite_ramp(float v, float a, float A, float c, float C) {
  const float len = c - a;
  if (std::fabs(len) < 0.001f) return A + (v - a);
  const float t = std::clamp((v - a) / len, 0.0f, 1.0f);
  const float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * A + (t3 - 2 * t2 + t) * len + (-2 * t3 + 3 * t2) * C + (t3 - t2) * len;
}

// Comparisons with NaN are false, so a band with a NaN edge counts as unordered and is ignored.
bool ordered(const Band& b) { return b.y_f < b.y_u && b.y_u < b.y_l && b.y_l < b.y_b; }

// Face coordinates: v grows from the pivot towards landmark 0, which lies at v = d, and u runs
// across the face. point() inverts the pair u(), v(), so a landmark can be moved in v and put back
// with its u kept.
struct Axis {
  float ox, oy, cos_t, sin_t, d;
  float v(Vec2 q) const { return -sin_t * (q.x - ox) + cos_t * (q.y - oy); }
  float u(Vec2 q) const { return cos_t * (q.x - ox) + sin_t * (q.y - oy); }
  Vec2 point(float u, float v) const { return {ox + u * cos_t - v * sin_t, oy + u * sin_t + v * cos_t}; }
};

// Landmark update: the upper ramp inline, the lower one through hermite_remap.
float move_point(const Band& b, float v) {
  if (std::fabs(b.delta) < 0.0001f || !ordered(b) || v <= b.y_f) return v;
  if (v < b.y_u) return hermite_ramp(v, b.y_f, b.y_f, b.y_u, b.y_u + b.delta);
  if (v <= b.y_l) return v + b.delta;
  if (v < b.y_b) return hermite_remap(v, b.y_l, b.y_l + b.delta, b.y_b, b.y_b);
  return v;
}

// Returns whichever value is not NaN, or NaN if both are; the band built from that then fails the
// order check.
float min_skip_nan(float a, float b) { return std::isnan(a) ? b : std::min(a, b); }

}  // namespace

float band_map(const Band& b, float v) {
  if (std::fabs(b.delta) < 0.0001f || !ordered(b)) return v;
  if (v <= b.y_f) return v;
  if (v < b.y_u) return hermite_ramp(v, b.y_f, b.y_f, b.y_u, b.y_u + b.delta);
  if (v <= b.y_l) return v + b.delta;
  if (v < b.y_b) return hermite_ramp(v, b.y_l, b.y_l + b.delta, b.y_b, b.y_b);
  return v;
}

std::optional<BandLayout> band_layout(std::uint32_t W, std::uint32_t H, std::span<const Vec2> lm, float s_philtrum,
                                      float s_middle, float s_lower, float s_chin) {
  if (lm.size() != kLandmarkCount || W == 0 || H == 0) return std::nullopt;
  if (std::fabs(s_philtrum) < 0.001f && std::fabs(s_middle) < 0.001f && std::fabs(s_lower) < 0.001f &&
      std::fabs(s_chin) < 0.001f)
    return std::nullopt;
  const float ox = (lm[35].x + lm[93].x) * 0.5f, oy = (lm[35].y + lm[93].y) * 0.5f;
  const float d = std::hypot(ox - lm[0].x, oy - lm[0].y);
  // Written negated so that a NaN distance is refused too, not only an axis shorter than one
  // pixel.
  if (!(d >= 1.0f)) return std::nullopt;
  const Axis axis{ox, oy, (lm[0].y - oy) / d, (ox - lm[0].x) / d, d};

  // Working copy: try_band moves these points after accepting a band, and v() reads them, so later
  // bands are placed on the already stretched face. The input lm stays untouched for the pivot and
  // the region.
  std::vector<Vec2> K(lm.begin(), lm.end());
  auto v = [&](std::size_t i) { return axis.v(K[i]); };
  std::vector<Band> bands;
  auto try_band = [&](float strength, float y_f, float y_u, float y_l, float tail, float delta, bool upper_gap) {
    if (!(std::fabs(strength) > 0.001f)) return;
    Band b{y_f, y_u, y_l, y_l + tail * d, delta};
    // Bands A and B take the section from y_f to y_u as the one to stretch, so it must exceed a
    // pixel by itself. C and D scale with the whole y_f to y_l length, and only that is checked
    // here.
    const bool gaps = upper_gap ? (std::fabs(y_u - y_f) > 1.0f && std::fabs(y_l - y_u) > 1.0f)
                                : std::fabs(y_l - y_f) > 1.0f;
    if (!gaps || !(y_f < y_u && y_u < y_l) || !(b.y_b > b.y_l) || !(std::fabs(delta) > 0.0001f)) return;
    bands.push_back(b);
    for (Vec2& p : K) p = axis.point(axis.u(p), move_point(b, axis.v(p)));
  };
  {  // A, middle face
    const float y_f = v(72), y_u = v(80);
    // A positive strength gives a negative delta: with 45 pixels between the two landmarks, 0.2
    // yields −7.2. The tail ends 0.4·d past landmark 0.
    try_band(s_middle, y_f, y_u, v(0), 0.4f, -0.8f * s_middle * std::fabs(y_u - y_f), true);
  }
  {  // B, philtrum
    const float y_f = v(80), y_u = v(71);
    try_band(s_philtrum, y_f, y_u, v(0), 0.3f, -0.8f * s_philtrum * std::fabs(y_u - y_f), true);
  }
  {  // C, lower face
    const float y_f = v(80), y_l = v(0);
    try_band(s_lower, y_f, min_skip_nan(v(8), v(24)), y_l, 0.4f, -0.2f * s_lower * std::fabs(y_l - y_f), false);
  }
  {  // D, chin
    const float y_f = v(53), y_l = v(0);
    try_band(s_chin, y_f, min_skip_nan(v(8), v(24)), y_l, 0.3f, -0.4f * s_chin * std::fabs(y_l - y_f), false);
  }
  if (bands.empty()) return std::nullopt;

  // Region from the input landmarks: contour and brows, 0.15·d aside and 0.9·d below.
  float minx = std::numeric_limits<float>::max(), miny = minx, maxx = -minx, maxy = -minx;
  auto take = [&](std::size_t i) {
    if (!std::isnan(lm[i].x)) minx = std::min(minx, lm[i].x), maxx = std::max(maxx, lm[i].x);
    if (!std::isnan(lm[i].y)) miny = std::min(miny, lm[i].y), maxy = std::max(maxy, lm[i].y);
  };
  for (std::size_t i = 0; i <= 32; ++i) take(i);
  for (std::size_t i = 43; i <= 51; ++i) take(i);
  for (std::size_t i = 97; i <= 105; ++i) take(i);
  // With d = 100 the region reaches 15 pixels beyond the points above and aside, and 90 below,
  // leaving room for the tails past the chin.
  const float m = 0.15f * d;
  const int64_t left = std::max<int64_t>(0, to_i32_saturating(std::floor(minx - m)));
  const int64_t top = std::max<int64_t>(0, to_i32_saturating(std::floor(miny - m)));
  const int64_t right = std::min<int64_t>(int64_t(W) - 1, to_i32_saturating(std::ceil(maxx + m)));
  const int64_t bottom = std::min<int64_t>(int64_t(H) - 1, to_i32_saturating(std::ceil(maxy + 2 * m + 0.6f * d)));
  if (right < left || bottom < top) return std::nullopt;

  BandLayout out;
  out.bands = std::move(bands);
  auto& p = out.params;
  p.roi_w = uint32_t(right - left + 1);
  p.roi_h = uint32_t(bottom - top + 1);
  p.roi_left = int32_t(left);
  p.roi_top = int32_t(top);
  p.cos_t = axis.cos_t;
  p.sin_t = axis.sin_t;
  p.pivot_x = ox;
  p.pivot_y = oy;
  p.num_bands = uint32_t(out.bands.size());
  p.face_left = minx;
  p.face_right = maxx;
  const float sl = minx - float(left), sr = float(right) - maxx;
  // Distance over which the side fade runs. It is at least 1, because a face touching or crossing
  // the image border would otherwise give a zero or negative divisor.
  p.span_left = std::isnan(sl) ? 1.0f : std::max(1.0f, sl);
  p.span_right = std::isnan(sr) ? 1.0f : std::max(1.0f, sr);
  p.roi_left_f = float(left);
  p.roi_right_f = float(right);
  return out;
}

gpu::ops::RegionPlanes band_stretch_planes_cpu(const BandLayout& layout) {
  const auto& p = layout.params;
  const std::size_t n = std::size_t(p.roi_w) * p.roi_h;
  gpu::ops::RegionPlanes out{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
  parallel_rows(p.roi_h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const float y = float(p.roi_top + int32_t(r));
      for (std::size_t c = 0; c < p.roi_w; ++c) {
        const float x = float(p.roi_left + int32_t(c));
        const float v = -p.sin_t * (x - p.pivot_x) + p.cos_t * (y - p.pivot_y);
        float mapped = v;
        // Each band takes the previous band's output, matching how the landmarks were moved while
        // the bands were placed.
        for (const Band& b : layout.bands) mapped = band_map(b, mapped);
        const float t = mapped - v;
        if (std::fabs(t) < 0.001f) continue;
        // The shift t is along v only, so it is turned back into image x and y by the axis
        // direction. Pixels skipped above keep the initial 0.
        out.dx[r * p.roi_w + c] = -p.sin_t * t;
        out.dy[r * p.roi_w + c] = p.cos_t * t;
      }
    }
  });
  // Side fade: full across the face, falling to 0 at the region's edges.
  parallel_rows(p.roi_h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      for (std::size_t c = 0; c < p.roi_w; ++c) {
        const float x = float(p.roi_left + int32_t(c));
        float w = 1.0f;
        // With the region starting at x = 40 and the face at 70, column 55 gets weight 15/30 = 0.5
        // and column 40 gets 0. The fade follows image columns, not the tilted axis.
        if (x <= p.face_left)
          w = std::clamp((x - p.roi_left_f) / p.span_left, 0.0f, 1.0f);
        else if (x >= p.face_right)
          w = std::clamp((p.roi_right_f - x) / p.span_right, 0.0f, 1.0f);
        out.dx[r * p.roi_w + c] *= w;
        out.dy[r * p.roi_w + c] *= w;
      }
  });
  return out;
}

std::optional<FaceDisplacementField> band_stretch(std::uint32_t W, std::uint32_t H, std::span<const Vec2> lm,
                                                  float s_philtrum, float s_middle, float s_lower, float s_chin,
                                                  const FaceParsingMasks* masks) {
  const auto layout = band_layout(W, H, lm, s_philtrum, s_middle, s_lower, s_chin);
  if (!layout) return std::nullopt;
  const auto& p = layout->params;
  std::optional<gpu::ops::RegionPlanes> planes;
  if (gpu::gpu_available()) {
    std::vector<gpu::ops::BandRecord> records;
    for (const Band& b : layout->bands) records.push_back({b.y_f, b.y_u, b.y_l, b.y_b, b.delta, 0, 0, 0});
    auto gpu_planes = gpu::ops::band_stretch_planes_gpu(records, p);
    if (gpu_planes) {
      log::info(kLogTarget, "[band_stretch] GPU 完成: " + std::to_string(p.roi_w) + "×" + std::to_string(p.roi_h));
      planes = std::move(*gpu_planes);
    } else {
      log::warn(kLogTarget, "[band_stretch] GPU 失败，回退 CPU: " + gpu_planes.message());
    }
  }
  if (!planes) planes = band_stretch_planes_cpu(*layout);
  DisplacementPlanes protect_in{std::move(planes->dx), std::move(planes->dy)};
  // Eye protection gets the original landmarks, and the region origin to relate the planes to the
  // full image.
  DisplacementPlanes out = protect_eyes(std::move(protect_in), p.roi_left, p.roi_top, p.roi_w, p.roi_h, W, H, masks, lm);
  FaceDisplacementField f;
  f.dx = std::move(out.dx);
  f.dy = std::move(out.dy);
  f.width = p.roi_w;
  f.height = p.roi_h;
  f.x0 = p.roi_left;
  f.y0 = p.roi_top;
  return f;
}

}  // namespace zv::face_slimming
