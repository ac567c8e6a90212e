/*
 * Lengthens or shortens the neck in a photo through a backward flow, which tells each output pixel
 * how far away to read its source. A pose, and optionally the head extent measured from the
 * largest face's parsing maps, is reduced to a NeckLengthPlan, from which neck_flow_pixel derives
 * the offset of a pixel. The flow is either stored whole and applied with warp_rows_by_flow or
 * computed on the fly for a band of rows. For a band, neck_source_rows must come first to find the
 * input rows that warp_band_by_plan will read. Both routes share source_point and warp_rows, so
 * they clamp and interpolate alike.
 */
#include "portrait_retouching/body/neck_length_warp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::neck_length_warp {
namespace {

// Bounds applied low first, so crossed bounds give the lower one.
float clamp_low_wins(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }
// Here the upper bound is applied last, so crossed bounds give hi. A NaN passes through both
// clamps.
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Face and head classes: skin, brows, eyes, glasses, ears, earring, nose,
// mouth, lips, hair, hat; not neck, necklace or cloth.
constexpr std::array<uint64_t, 15> kHeadClasses = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18};
constexpr std::array<uint64_t, 1> kHairClass = {17};

// A point on the axis and the unit normal there. With the nose straight above the midpoint the
// direction is (0, −1) and the normal (1, 0), so lateral coordinates grow to the right.
struct Axis {
  float mx, my, nx, ny;
};

// Shoulder midpoint and normal of the neck axis when the nose is more than
// 8 pixels above the shoulder line.
std::optional<Axis> neck_axis(const BodyPose& pose) {
  const auto l = pose.keypoint(5), r = pose.keypoint(6), nose = pose.keypoint(0);
  if (!l || !r || !nose) return std::nullopt;
  const float mx = (l->first + r->first) * 0.5f, my = (l->second + r->second) * 0.5f;
  // Written as a negated comparison so that a NaN coordinate also gives no axis.
  if (!(nose->second + 8.0f < my)) return std::nullopt;
  const float dx = nose->first - mx, dy = nose->second - my;
  const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
  const float ux = dx / len, uy = dy / len;
  return Axis{mx, my, -uy, ux};
}

// Smallest and largest `measure` over the pixels that pass the threshold, both ends inclusive;
// none when no pixel passes, so an empty window needs no special case.
template <typename Measure>
std::optional<Extent> scan(const FloatMask& mask, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                           Measure measure) {
  x1 = std::min<uint32_t>(x1, uint32_t(std::min<std::size_t>(mask.cols, UINT32_MAX)));
  y1 = std::min<uint32_t>(y1, uint32_t(std::min<std::size_t>(mask.rows, UINT32_MAX)));
  std::optional<Extent> e;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      // The negated test also skips NaN pixels.
      if (!(mask.at(y, x) > 0.45f)) continue;
      const float v = measure(x, y);
      if (!e)
        e = Extent{v, v};
      else
        e->low = std::min(e->low, v), e->high = std::max(e->high, v);
    }
  return e;
}

}  // namespace

std::optional<Extent> mask_column_extent(const FloatMask& mask, uint32_t x0, uint32_t y0, uint32_t x1,
                                         uint32_t y1) {
  return scan(mask, x0, y0, x1, y1, [](uint32_t x, uint32_t) { return float(x); });
}

// Signed distance from (mx, my) along (nx, ny), in pixels only if the normal has unit length.
std::optional<Extent> mask_lateral_extent(const FloatMask& mask, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                                          float mx, float my, float nx, float ny) {
  return scan(mask, x0, y0, x1, y1,
              [&](uint32_t x, uint32_t y) { return (float(x) - mx) * nx + (float(y) - my) * ny; });
}

std::optional<HeadExtent> measure_head_extent(std::span<const bridge::FaceDetection> faces, uint32_t W, uint32_t H,
                                              const BodyPose& pose) {
  if (faces.empty() || W < 4 || H < 4) return std::nullopt;
  const bridge::FaceDetection* face = &faces[0];
  // `>=` lets the later of two equal areas win. If the chosen face has no parsing the result is
  // none; smaller faces are not tried instead.
  for (const auto& f : faces)
    if (f.box.width * f.box.height >= face->box.width * face->box.height) face = &f;
  if (!face->faceParsing) return std::nullopt;
  const float x = std::max(face->box.x, 0.0f), y = std::max(face->box.y, 0.0f);
  const float w = std::max(face->box.width, 1.0f), h = std::max(face->box.height, 1.0f);
  // The window reaches well past the face box to take in hair and hat, but by no more than a share
  // of the image. A 200 × 220 box at (100, 130) in a 400 × 400 image gets margins of 176 and 160,
  // so after clamping the window is the whole image.
  const float mxr = std::min(0.44f * float(W), std::max(0.92f * w, 72.0f));
  const float myr = std::min(0.4f * float(H), std::max(0.88f * h, 80.0f));
  // Clamped before the cast, because converting a negative or too large float to uint32_t is
  // undefined.
  const auto to_u32 = [](float v, uint32_t hi) { return uint32_t(clampf(v, 0.0f, float(hi))); };
  const uint32_t x0 = to_u32(std::floor(x - mxr), W), y0 = to_u32(std::floor(y - myr), H);
  const uint32_t x1 = to_u32(std::ceil(x + w + mxr), W), y1 = to_u32(std::ceil(y + h + myr), H);
  if (!(x1 > x0 + 2 && y1 > y0 + 2)) return std::nullopt;

  const std::optional<Axis> axis = neck_axis(pose);
  // Inverted infinities: if no class has a pixel they stay infinite and the final check returns
  // none.
  float t = std::numeric_limits<float>::infinity(), v = -std::numeric_limits<float>::infinity();
  // Each class is rendered over the searched window only (not at image
  // size: fifteen planes of a large photo), its pixels measured where they
  // lie in the image.
  const models::ImageRect window{x0, y0, x1 - 1, y1 - 1};
  const auto widen = [&](const bridge::FaceParsingData& parsing, std::span<const uint64_t> ids) {
    for (uint64_t id : ids) {
      const auto mask = models::expand_mask_in_rect(parsing, id, window);
      if (!mask) continue;
      // Mask coordinates start at the window's corner, so x0 and y0 are added back before
      // measuring; otherwise the centre would be off by the window's position.
      const auto e = scan(*mask, 0, 0, x1 - x0, y1 - y0, [&](uint32_t x, uint32_t y) {
        const float ix = float(x + x0), iy = float(y + y0);
        return axis ? (ix - axis->mx) * axis->nx + (iy - axis->my) * axis->ny : ix;
      });
      if (e) t = std::min(t, e->low), v = std::max(v, e->high);
    }
  };
  widen(*face->faceParsing, kHeadClasses);
  // The separate hair map can only widen the extent already found.
  if (face->hairParsing) widen(*face->hairParsing, kHairClass);
  // Extents of 6 pixels or less count as no head. Columns 69 to 331 give width 262 and centre 200;
  // with an upright axis through x = 500 the centre is −300 and the width the same.
  if (std::isfinite(t) && std::isfinite(v) && v > t + 6.0f) return HeadExtent{v - t, (t + v) * 0.5f};
  return std::nullopt;
}

// Head width kept in proportion to the shoulders. The 0.68 floor comes last and exceeds the inner
// 0.58, so it is the bound that counts. With shoulders of 200 in a 1000 pixel wide image, a head
// of 90 gives 136, one of 5000 gives 940, and one of 10 is ignored and gives 200.
float effective_head_width(float head_width, float shoulder_width, uint32_t W) {
  const float sw = std::max(shoulder_width, 12.0f);
  if (!std::isfinite(head_width) || head_width < 16.0f) return sw;
  return std::max(0.68f * sw, clampf(head_width, 0.58f * sw, std::max(0.94f * float(W), 2.85f * sw)));
}

std::optional<NeckLengthPlan> plan_neck_length(uint32_t W, uint32_t H, const BodyPose& pose, float neck_length_adjust,
                                               const std::optional<HeadExtent>& head) {
  const float s = clampf(neck_length_adjust, -1.0f, 1.0f);
  // Also rejects a NaN adjustment, which the clamp lets through.
  if (!(std::fabs(s) > 1e-6f) || H < 8 || W < 2) return std::nullopt;
  const auto l = pose.keypoint(5), r = pose.keypoint(6), nose = pose.keypoint(0);
  if (!l || !r || !nose) return std::nullopt;
  const float mx = (l->first + r->first) * 0.5f, my = (l->second + r->second) * 0.5f;
  const float nx_ = nose->first, ny_ = nose->second;
  if (!(ny_ + 8.0f < my)) return std::nullopt;
  const float dy = ny_ - my, dx = nx_ - mx;
  const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
  const float ux = dx / len, uy = dy / len;
  // The nose must be at least 14 pixels above the shoulder line, or the bounds of the chin clamp
  // below would cross.
  if (ny_ + 6.0f > my - 8.0f) return std::nullopt;
  // The chin is placed 70% of the way from the shoulder line to the nose: shoulders at row 500 and
  // nose at 300 give row 360.
  const float chin = clampf(my + 0.7f * dy, ny_ + 6.0f, my - 8.0f);
  if (my - chin < 8.0f) return std::nullopt;
  // Converts the chin's row into a distance along the axis, which is longer than the row
  // difference when the neck leans.
  const float neck_end = (chin - my) / dy * len;
  if (neck_end < 8.0f) return std::nullopt;

  const float last = float(H - 1);
  const float span = std::max(my - ny_, 6.0f);
  // The fade lies above the head. For a span of 200 and the nose at 300, top is 80, band 58 and
  // lower 14, so the motion grows from nothing at row 14 to full at row 58.
  const float top = std::min(last, std::max(0.0f, ny_ - 1.1f * span));
  const float band = std::min(last, std::max(0.0f, top - 22.0f));
  const float extent = clampf(0.5f * span, 18.0f, 44.0f);
  const float lower = std::min(last, std::max(0.0f, band - extent));
  NeckLengthPlan p;
  if (band > lower + 2.0f) {
    p.fade_top = lower, p.fade_bottom = band;
  } else {
    // The head is too near the top edge for a fade above it, so the first rows are used: a span of
    // 100 gives rows 0 to 18. Either branch keeps fade_bottom above fade_top, which
    // neck_flow_pixel divides by.
    p.fade_top = 0.0f, p.fade_bottom = clampf(0.18f * span, 6.0f, 22.0f);
  }
  const float sdx = r->first - l->first, sdy = r->second - l->second;
  const float sw = std::max(std::sqrt(sdx * sdx + sdy * sdy), 12.0f);
  float F = sw;
  p.lateral_centre = 0.0f;
  // The centre is used even when the width is too small to count. It must have been measured with
  // this same pose, since it is relative to that pose's axis.
  if (head && std::isfinite(head->width) && std::isfinite(head->centre)) {
    F = effective_head_width(head->width, sw, W);
    p.lateral_centre = head->centre;
  }
  p.width = W, p.height = H;
  p.mx = mx, p.my = my, p.ux = ux, p.uy = uy, p.nx = -uy, p.ny = ux;
  p.neck_end = neck_end, p.neck_start = 0.0f;
  p.gain = 1.0f + 0.1f * s;
  p.inner_half_width = 0.38f * F;
  p.falloff = clamp_low_wins(0.22f * F, 8.0f, 0.14f * float(W));
  return p;
}

// Offset from output pixel to source: the shift along the axis, weighted sideways and by row.
std::pair<float, float> neck_flow_pixel(const NeckLengthPlan& p, uint32_t xi, uint32_t yi) {
  const float x = float(xi), y = float(yi);
  const float lat = std::fabs((x - p.mx) * p.nx + (y - p.my) * p.ny - p.lateral_centre);
  float wl = 1.0f;
  if (lat > p.inner_half_width) {
    const float q = clampf((lat - p.inner_half_width) / p.falloff, 0.0f, 1.0f);
    // Smoothstep: 1 at the inner edge, 0.5 halfway through the falloff and 0 at its end, with no
    // visible crease at either end.
    wl = 1.0f - q * q * (3.0f - 2.0f * q);
  }
  const float qv = clampf((y - p.fade_top) / (p.fade_bottom - p.fade_top), 0.0f, 1.0f);
  const float wv = qv * qv * (3.0f - 2.0f * qv);
  // Position along the axis: 0 at the shoulders, positive toward the nose.
  const float a = (x - p.mx) * p.ux + (y - p.my) * p.uy;
  float source = a;
  // Past the chin the shift is constant, so the head moves without being stretched. With neck_end
  // 140 and gain 1.1 it is −12.73, equal to a / gain − a at the chin, so the pieces join. Below
  // the shoulders nothing moves.
  if (a >= p.neck_end)
    source = a + p.neck_end * (1.0f / p.gain - 1.0f);
  else if (a > 0.0f)
    source = a / p.gain;
  const float m = wl * wv * (source - a);
  return {m * p.ux, m * p.uy};
}

std::optional<std::vector<float>> neck_length_flow(uint32_t W, uint32_t H, const BodyPose& pose,
                                                   float neck_length_adjust, const std::optional<HeadExtent>& head) {
  const auto plan = plan_neck_length(W, H, pose, neck_length_adjust, head);
  if (!plan) return std::nullopt;
  std::vector<float> flow(std::size_t(W) * H * 2);
  // Each task writes only its own rows, so no locking is needed.
  parallel_rows(H, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const auto [dx, dy] = neck_flow_pixel(*plan, x, uint32_t(y));
        flow[(y * W + x) * 2] = dx;
        flow[(y * W + x) * 2 + 1] = dy;
      }
  });
  return flow;
}

namespace {

// The source point of output pixel (x, y) moved by (dx, dy), clamped; NaN
// lands on 0, as everywhere else a flow is sampled.
struct SourcePoint {
  // The four neighbours of the source point and its fractions between them; in the last column or
  // row both neighbours coincide.
  uint32_t x0, y0, x1, y1;
  float fx, fy;
};

// W and H must be at least 1, or W − 1 and H − 1 wrap around.
SourcePoint source_point(uint32_t W, uint32_t H, uint32_t x, uint32_t y, float dx, float dy) {
  const float sx = clamp_low_wins(float(x) + dx, 0.0f, float(W - 1));
  const float sy = clamp_low_wins(float(y) + dy, 0.0f, float(H - 1));
  const float fsx = std::isnan(sx) ? 0.0f : sx, fsy = std::isnan(sy) ? 0.0f : sy;
  const uint32_t x0 = uint32_t(std::floor(fsx)), y0 = uint32_t(std::floor(fsy));
  return {x0, y0, std::min(x0 + 1, W - 1), std::min(y0 + 1, H - 1), fsx - float(x0), fsy - float(y0)};
}

// Rows of the warp over `band` (the input's rows from band_first on), the
// offsets of each pixel from `flow_at`.
template <typename FlowAt>
void warp_rows(const WorkingRgb& band, uint32_t band_first, uint32_t H, uint32_t first, uint32_t last, float* out,
               FlowAt flow_at) {
  // H is the height of the full image, not of the band, so clamping is the same as when the whole
  // image is warped.
  const uint32_t W = band.width;
  parallel_rows(last - first, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const uint32_t y = first + uint32_t(r);
      for (uint32_t x = 0; x < W; ++x) {
        const auto [dx, dy] = flow_at(x, y);
        const SourcePoint p = source_point(W, H, x, y, dx, dy);
        // The band must hold rows y0 and y1 of each pixel read; a row before band_first would wrap
        // to a huge index.
        const std::size_t r0 = p.y0 - band_first, r1 = p.y1 - band_first;
        const float* p00 = &band.data[(r0 * W + p.x0) * 3];
        const float* p10 = &band.data[(r0 * W + p.x1) * 3];
        const float* p01 = &band.data[(r1 * W + p.x0) * 3];
        const float* p11 = &band.data[(r1 * W + p.x1) * 3];
        const float fx = p.fx, fy = p.fy;
        float* o = out + (r * W + x) * 3;
        for (int c = 0; c < 3; ++c)
          o[c] = p00[c] * (1 - fx) * (1 - fy) + p10[c] * fx * (1 - fy) + p01[c] * (1 - fx) * fy + p11[c] * fx * fy;
      }
    }
  });
}

}  // namespace

WorkingRgb warp_rows_by_flow(const WorkingRgb& image, std::span<const float> flow) {
  const uint32_t W = image.width, H = image.height;
  WorkingRgb out{std::vector<float>(image.data.size()), W, H};
  if (W == 0 || H == 0) return out;
  warp_rows(image, 0, H, 0, H, out.data.data(), [&](uint32_t x, uint32_t y) {
    const std::size_t i = std::size_t(y) * W + x;
    return std::pair<float, float>{flow[2 * i], flow[2 * i + 1]};
  });
  return out;
}

// Widens low and high rather than setting them, so the caller must initialise them and may
// accumulate several ranges. The output rows themselves are included too.
void neck_source_rows(const NeckLengthPlan& plan, uint32_t first, uint32_t last, uint32_t& low, uint32_t& high) {
  low = std::min(low, first), high = std::max(high, last);
  const uint32_t W = plan.width, H = plan.height;
  if (W == 0 || H == 0) return;
  for (uint32_t y = first; y < last; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      const auto [dx, dy] = neck_flow_pixel(plan, x, y);
      // The same flow and clamping as the warp, so the range covers the second interpolation row
      // as well.
      const SourcePoint p = source_point(W, H, x, y, dx, dy);
      low = std::min(low, p.y0), high = std::max(high, p.y1 + 1);
    }
}

// `band` must cover the range from neck_source_rows and be as wide as the plan, and `last` must
// not be below `first`.
WorkingRgb warp_band_by_plan(const WorkingRgb& band, uint32_t band_first, const NeckLengthPlan& plan, uint32_t first,
                             uint32_t last) {
  WorkingRgb out{std::vector<float>(std::size_t(last - first) * band.width * 3), band.width, last - first};
  if (band.width == 0 || plan.height == 0) return out;
  warp_rows(band, band_first, plan.height, first, last, out.data.data(),
            [&](uint32_t x, uint32_t y) { return neck_flow_pixel(plan, x, y); });
  return out;
}

}  // namespace zv::neck_length_warp
