/*
 * Sums the pushes of a set of round brush points into one displacement field, limited to the
 * rectangle they can reach. The rectangle comes first, since the sums and the protect weights are
 * both laid out in its coordinates. An optional protect mask is grown, cut to that rectangle,
 * blurred and used to damp the field. The GPU entry point falls back to the CPU path when there is
 * no device or the operation fails.
 */
#include "portrait_retouching/face_reshaping/push_point_gather.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"
#include "portrait_retouching/gpu/compute/ops/face_flow_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::face_slimming {
namespace {

// Overwrites one row of roi.width values in each plane. Positions are whole pixel coordinates,
// without a half-pixel offset, and overlapping points add up.
void gather_row(const PushRoi& roi, std::span<const PushPt> points, std::size_t j, float* dx, float* dy) {
  const float gy = float(roi.top + int32_t(j));
  for (std::uint32_t i = 0; i < roi.width; ++i) {
    const float gx = float(roi.left + int32_t(i));
    float sx = 0.0f, sy = 0.0f;
    for (const PushPt& p : points) {
      const float ex = gx - p.cx, ey = gy - p.cy;
      const float d = std::sqrt(ex * ex + ey * ey);
      // The strict comparison also drops points of zero or negative radius, so the division below
      // cannot be by zero.
      if (d < p.radius) {
        const float ratio = d / p.radius;
        const float t = 1.0f - ratio * ratio;
        // Falls smoothly from 1 at the centre to 0 at the rim: at half the radius t is 0.75 and
        // the weight 0.5625.
        const float w = t * t;
        // Subtracted because the field holds sampling offsets: content moves along dir when pixels
        // read from the opposite side.
        sx -= p.dir_x * p.strength * w;
        sy -= p.dir_y * p.strength * w;
      }
    }
    dx[i] = sx;
    dy[i] = sy;
  }
}

}  // namespace

PushRoi push_point_roi(std::uint32_t width, std::uint32_t height, std::span<const PushPt> points) {
  // Starts inverted, so having no points ends in an empty rectangle: at width 400, left becomes
  // 400 and the width clamps to 0.
  int64_t min_x = std::numeric_limits<int32_t>::max(), max_x = std::numeric_limits<int32_t>::min();
  int64_t min_y = min_x, max_y = max_x;
  for (const PushPt& p : points) {
    // The extra pixel covers the fraction lost in the integer conversion, and saturation keeps
    // huge radii in range.
    min_x = std::min<int64_t>(min_x, to_i32_saturating(p.cx - p.radius - 1.0f));
    max_x = std::max<int64_t>(max_x, to_i32_saturating(p.cx + p.radius + 1.0f));
    min_y = std::min<int64_t>(min_y, to_i32_saturating(p.cy - p.radius - 1.0f));
    max_y = std::max<int64_t>(max_y, to_i32_saturating(p.cy + p.radius + 1.0f));
  }
  // Points wholly right of the image give left = width and no columns. Points wholly left of it
  // still give column 0, which then stays zero.
  min_x = std::min<int64_t>(min_x, width);
  min_y = std::min<int64_t>(min_y, height);
  max_x = std::max<int64_t>(max_x, 0);
  max_y = std::max<int64_t>(max_y, 0);
  PushRoi roi;
  roi.left = int32_t(std::max<int64_t>(min_x, 0));
  roi.top = int32_t(std::max<int64_t>(min_y, 0));
  roi.width = uint32_t(std::max<int64_t>(std::min<int64_t>(int64_t(width) - 1, max_x) - roi.left + 1, 0));
  roi.height = uint32_t(std::max<int64_t>(std::min<int64_t>(int64_t(height) - 1, max_y) - roi.top + 1, 0));
  return roi;
}

// The part of the image whose mask values prepare_protect reads for this ROI. The 3 px border must
// match the one used there; x1 and y1 are exclusive.
PushRoi protect_reach(const PushRoi& roi, std::uint32_t width, std::uint32_t height) {
  const int64_t x0 = std::max<int64_t>(int64_t(roi.left) - 3, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(width), int64_t(roi.left) + roi.width + 3);
  const int64_t y0 = std::max<int64_t>(int64_t(roi.top) - 3, 0);
  const int64_t y1 = std::min<int64_t>(int64_t(height), int64_t(roi.top) + roi.height + 3);
  return {int32_t(x0), int32_t(y0), uint32_t(std::max<int64_t>(x1 - x0, 0)), uint32_t(std::max<int64_t>(y1 - y0, 0))};
}

// Returns one weight per ROI pixel, row by row, where 1 means fully protected. An empty mask, or
// one that does not meet the ROI, gives all zeros. origin is the image position of the mask's
// first pixel.
std::vector<float> prepare_protect(const FloatMask& protect, const PushRoi& roi, ProtectOrigin origin) {
  std::vector<float> out(std::size_t(roi.width) * roi.height, 0.0f);
  if (out.empty() || protect.empty()) return out;
  const int64_t ox = origin.left, oy = origin.top;
  // Overlap of the mask with the ROI widened by 3 px, in image coordinates. ROI columns 100..149
  // and a mask of 200 columns from 90 give 97 up to, not including, 153.
  const int64_t cx0 = std::max<int64_t>(int64_t(roi.left) - 3, std::max<int64_t>(ox, 0));
  const int64_t cx1 = std::min<int64_t>(ox + int64_t(protect.cols), int64_t(roi.left) + roi.width + 3);
  const int64_t cy0 = std::max<int64_t>(int64_t(roi.top) - 3, std::max<int64_t>(oy, 0));
  const int64_t cy1 = std::min<int64_t>(oy + int64_t(protect.rows), int64_t(roi.top) + roi.height + 3);
  // Must come before the view is built, as a negative extent would wrap when cast to an unsigned
  // size.
  if (cx1 <= cx0 || cy1 <= cy0) return out;
  const FloatMaskView crop{protect.values.data() + (cy0 - oy) * int64_t(protect.cols) + (cx0 - ox),
                           std::size_t(cy1 - cy0), std::size_t(cx1 - cx0), std::ptrdiff_t(protect.cols), 1};
  // Grown before the cut, so that a protected area just outside the ROI can still spread into it.
  const FloatMask grown = dilate_disc(crop, 7);
  // The ROI inside the crop; a mask smaller than the image leaves 0 beyond it.
  FloatMask cut(roi.height, roi.width);
  for (std::uint32_t j = 0; j < roi.height; ++j) {
    // Negative where the mask starts below this ROI row; such rows keep their zeros.
    const int64_t y = int64_t(roi.top) + j - cy0;
    if (y < 0 || y >= int64_t(grown.rows)) continue;
    for (std::uint32_t i = 0; i < roi.width; ++i) {
      const int64_t x = int64_t(roi.left) + i - cx0;
      if (x >= 0 && x < int64_t(grown.cols)) cut.at(j, i) = grown.at(std::size_t(y), std::size_t(x));
    }
  }
  return gaussian_smooth(cut, 21).values;
}

// Expects a ROI that covers the points, as push_point_roi gives; pushes outside it are not
// computed. A null protect leaves the field undamped.
FaceDisplacementField push_point_gather_cpu(const PushRoi& roi, std::span<const PushPt> points,
                                            const FloatMask* protect, ProtectOrigin origin) {
  FaceDisplacementField f;
  f.x0 = roi.left;
  f.y0 = roi.top;
  f.width = roi.width;
  f.height = roi.height;
  const std::size_t n = std::size_t(roi.width) * roi.height;
  f.dx.assign(n, 0.0f);
  f.dy.assign(n, 0.0f);
  if (n == 0) return f;
  // Each row has its own slice of both planes, so workers share no output.
  parallel_rows(roi.height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j)
      gather_row(roi, points, j, f.dx.data() + j * roi.width, f.dy.data() + j * roi.width);
  });
  if (protect) {
    const std::vector<float> p = prepare_protect(*protect, roi, origin);
    parallel_rows(roi.height, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin * roi.width; k < end * roi.width; ++k) {
        // Full protection cancels the movement, and partial values scale both components alike,
        // keeping the direction.
        f.dx[k] *= 1.0f - p[k];
        f.dy[k] *= 1.0f - p[k];
      }
    });
  }
  return f;
}

FaceDisplacementField push_point_gather_gpu(std::uint32_t width, std::uint32_t height,
                                            std::span<const PushPt> points, const FloatMask* protect,
                                            ProtectOrigin origin) {
  const PushRoi roi = push_point_roi(width, height, points);
  if (roi.width == 0 || roi.height == 0) {
    FaceDisplacementField empty;
    empty.x0 = roi.left;
    empty.y0 = roi.top;
    empty.width = roi.width;
    empty.height = roi.height;
    return empty;
  }
  if (gpu::gpu_available() && !points.empty()) {
    std::vector<gpu::ops::PushPointRecord> records;
    records.reserve(points.size());
    for (const PushPt& p : points) records.push_back({p.cx, p.cy, p.radius, p.strength, p.dir_x, p.dir_y, 0, 0});
    // The mask is prepared on the CPU for this path too, so both paths damp with the same weights.
    const std::vector<float> prepared = protect ? prepare_protect(*protect, roi, origin) : std::vector<float>{};
    gpu::ops::PushPointParams params;
    params.roi_w = roi.width;
    params.roi_h = roi.height;
    params.roi_left = roi.left;
    params.roi_top = roi.top;
    if (auto planes = gpu::ops::push_point_gather_planes_gpu(records, prepared, params)) {
      FaceDisplacementField f;
      f.x0 = roi.left;
      f.y0 = roi.top;
      f.width = roi.width;
      f.height = roi.height;
      f.dx = std::move(planes->dx);
      f.dy = std::move(planes->dy);
      return f;
    }
    // The GPU error is dropped: the CPU twin gives the same field.
  }
  // Starts again from the original points and mask, so a failed GPU attempt leaves nothing behind
  // in the result.
  return push_point_gather_cpu(roi, points, protect, origin);
}

}  // namespace zv::face_slimming
