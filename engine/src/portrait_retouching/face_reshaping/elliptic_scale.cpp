/*
 * Builds a displacement field that scales the head about the centre of an ellipse fitted to the
 * landmarks. The ellipse is sized from the outline, brows and eye line, enlarged until the
 * landmarks sit well inside it, then boxed and clipped to the image. Rows are filled in parallel,
 * each by one call of elliptic_scale_row, which reads the shared ellipse and writes its own row.
 */
#include "portrait_retouching/face_reshaping/elliptic_scale.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

namespace zv::face_slimming {
namespace {

// 1.1 − 0.88 as the f32 it is (0.22000003).
const float kFadeWidth = 1.1f - 0.88f;

// Visits the face outline and both brow ranges; the highest index is 105, hence the need for 106
// landmarks.
template <typename F>
void for_outline(F&& f) {
  for (std::size_t i = 0; i <= 32; ++i) f(i);
  for (std::size_t i = 43; i <= 51; ++i) f(i);
  for (std::size_t i = 97; i <= 105; ++i) f(i);
}

}  // namespace

void elliptic_scale_row(const Ellipse& e, std::uint32_t row, float* dx, float* dy) {
  const float y = float(e.top + int32_t(row));
  const float rx = std::max(e.rx, 0.001f), ry = std::max(e.ry, 0.001f);
  for (std::uint32_t c = 0; c < e.width; ++c) {
    const float x = float(e.left + int32_t(c));
    const float ux = (x - e.cx) / rx, uy = (y - e.cy) / ry;
    const float r = std::sqrt(ux * ux + uy * uy);
    // Zeroed before the early exits, so the result doesn't depend on what the buffers held.
    dx[c] = 0.0f;
    dy[c] = 0.0f;
    if (r > 1.2f) continue;
    const float z = std::clamp((r - 0.88f) / kFadeWidth, 0.0f, 1.0f);
    // Quintic fade with zero slope at both ends. At r = 0.99, z is 0.5 and so is w; from r = 1.1
    // on w is 0, so the exit at 1.2 merely saves work.
    const float w = 1.0f - (6 * z * z * z * z * z - 15 * z * z * z * z + 10 * z * z * z);
    if (w < 0.0001f) continue;
    // At full weight x + dx equals cx + (x − cx) / s, because k is 1/s − 1.
    dx[c] = (x - e.cx) * w * e.k;
    dy[c] = (y - e.cy) * w * e.k;
  }
}

std::optional<FaceDisplacementField> elliptic_scale_field(std::uint32_t W, std::uint32_t H,
                                                          std::span<const Vec2> lm, float value, float size,
                                                          float strength, float drop) {
  // The negated comparison also turns NaN away.
  if (!(std::fabs(value) >= 0.0001f) || lm.size() < kLandmarkCount || W == 0 || H == 0) return std::nullopt;
  float minx = std::numeric_limits<float>::max(), maxx = -minx;
  for_outline([&](std::size_t i) {
    minx = std::min(minx, lm[i].x);
    maxx = std::max(maxx, lm[i].x);
  });
  const float cx = (minx + maxx) / 2.0f;
  float bottom = -std::numeric_limits<float>::max(), brow_top = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i <= 32; ++i) bottom = std::max(bottom, lm[i].y);
  for (std::size_t i = 43; i <= 51; ++i) brow_top = std::min(brow_top, lm[i].y);
  for (std::size_t i = 97; i <= 105; ++i) brow_top = std::min(brow_top, lm[i].y);
  const float o = (lm[35].y + lm[93].y) * 0.5f;
  const float h = std::max(lm[0].y - o, 10.0f);
  const float top = std::min(o - 0.42f * h, brow_top);
  const float cy = (top + bottom) / 2.0f + drop * h;

  const bool large = size >= 1.9f;
  const float fx = large ? 1.26f : 1.0f, fy = large ? 1.12f : 1.05f;
  float rx = std::max((maxx - minx) / 2.0f, 10.0f) * 1.21f * size * fx;
  float ry = std::max(0.46f * h, (bottom - top) / 2.0f) * 1.21f * size * fy;
  // Keeps the ellipse at least 6 % taller than wide.
  ry = std::max(1.06f * rx, ry);
  rx = std::max(rx, 0.001f);
  ry = std::max(ry, 0.001f);

  // Every outline landmark within 0.7 of the ellipse.
  float dmax = 0.0f;
  for_outline([&](std::size_t i) {
    const float ux = (lm[i].x - cx) / rx, uy = (lm[i].y - cy) / ry;
    dmax = std::max(dmax, std::sqrt(ux * ux + uy * uy));
  });
  if (dmax > 0.0001f) {
    // Enlarges, never shrinks: a farthest landmark at 0.84 gives 1.2, which brings it to 0.7. That
    // is below 0.88, so the landmarks visited are scaled uniformly, outside the fade.
    const float grow = std::max(dmax / 0.7f, 1.0f);
    rx *= grow;
    ry *= grow;
  }

  // The box reaches at least 1.125 radii along each axis, past the end of the fade at 1.10, so the
  // field has dropped to zero at the box edge unless the image border cuts it.
  const float margin = 0.125f * std::max(rx, ry);
  auto clamp_to = [](float v, std::uint32_t n) {
    return std::clamp<int64_t>(to_i32_saturating(v), 0, int64_t(n) - 1);
  };
  const int64_t left = clamp_to(std::floor(cx - rx - margin), W), right = clamp_to(std::ceil(cx + rx + margin), W);
  const int64_t top_px = clamp_to(std::floor(cy - ry - margin), H);
  const int64_t bottom_px = clamp_to(std::ceil(cy + ry + margin), H);
  if (right < left || bottom_px < top_px) return std::nullopt;

  // Limits the scale to 7.5 % either way. Value 1 with strength 0.05 gives s = 0.95; with strength
  // 0.2 it would be 0.8 and is held at 0.925.
  const float s = std::clamp(1.0f - strength * std::clamp(value, -1.0f, 1.0f), 0.925f, 1.075f);
  Ellipse e{cx, cy, rx, ry, 1.0f / s - 1.0f, int32_t(left), int32_t(top_px), uint32_t(right - left + 1),
            uint32_t(bottom_px - top_px + 1)};
  FaceDisplacementField f;
  f.x0 = e.left;
  f.y0 = e.top;
  f.width = e.width;
  f.height = e.height;
  f.dx.assign(std::size_t(e.width) * e.height, 0.0f);
  f.dy.assign(f.dx.size(), 0.0f);
  parallel_rows(e.height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      elliptic_scale_row(e, uint32_t(r), f.dx.data() + r * e.width, f.dy.data() + r * e.width);
  });
  return f;
}

}  // namespace zv::face_slimming
