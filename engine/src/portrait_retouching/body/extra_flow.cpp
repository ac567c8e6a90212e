/*
 * Turns a body pose and four strengths into a backward flow that slims neck, arms, waist and legs.
 * The pose becomes a list of Gaussian pushes, the pushes are summed row by row, the sums are
 * weakened by the face mask, and the result is blurred. The mask comes before the blur, so a fully
 * protected pixel beside a moving one still takes a share of its neighbour's flow. Gathering and
 * smoothing work from image row numbers and write only their own row, which lets a band be made in
 * parallel with the same values as the whole image.
 */
#include "portrait_retouching/body/extra_flow.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/log/log.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/gpu/compute/ops/extra_flow_gpu.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::fbbr {
namespace {

using Point = std::pair<float, float>;

float length(float x, float y) { return std::sqrt(x * x + y * y); }
Point midpoint(const Point& a, const Point& b) { return {(a.first + b.first) / 2, (a.second + b.second) / 2}; }
float distance(const Point& a, const Point& b) { return length(b.first - a.first, b.second - a.second); }

// A push at (x ∓ offset, y) pointing left, then its mirror pointing right.
void push_horizontal_pair(std::vector<Center>& list, const Point& p, float offset, float sigma, float max_disp) {
  list.push_back({p.first - offset, p.second, -1, 0, sigma, max_disp});
  list.push_back({p.first + offset, p.second, 1, 0, sigma, max_disp});
}

// Lays eight pairs along the line from the shoulders' midpoint to the nose, all sized by the
// shoulder width. Strength scales only the displacement, not the reach. A missing keypoint or a
// neck under 10 pixels adds nothing.
void push_neck(std::vector<Center>& list, const BodyPose& pose, float s) {
  const auto nose = pose.keypoint(0), left = pose.keypoint(5), right = pose.keypoint(6);
  if (!nose || !left || !right) return;
  const Point t = midpoint(*left, *right);
  const float ux = nose->first - t.first, uy = nose->second - t.second;
  if (length(ux, uy) < 10.0f) return;
  const float w = distance(*left, *right);
  const float sigma = 0.8f * 0.18f * w, max_disp = s * 0.18f * w * 0.05f, offset = 0.4f * sigma;
  for (int i = 0; i < 8; ++i) {
    // f runs from 0.25 to 0.60 in steps of 0.05, so the pairs stay clear of both the shoulder line
    // and the nose.
    const float f = 0.25f + float(i) * 0.35f / 7.0f;
    push_horizontal_pair(list, {t.first + f * ux, t.second + f * uy}, offset, sigma, max_disp);
  }
}

// Sizes its five pairs by d, the mean of hip and shoulder width, and needs all four keypoints.
// There is no minimum length here: if d is 0, sigma is 0 too, and the gather's strict distance
// test then drops the push before it can divide by sigma.
void push_waist(std::vector<Center>& list, const BodyPose& pose, float s) {
  const auto ls = pose.keypoint(5), rs = pose.keypoint(6), lh = pose.keypoint(11), rh = pose.keypoint(12);
  if (!ls || !rs || !lh || !rh) return;
  const float d = (distance(*lh, *rh) + distance(*ls, *rs)) / 2;
  const float max_disp = s * d * 0.024f, sigma = 0.25f * d, offset = 0.8f * sigma;
  const Point shoulders = midpoint(*ls, *rs), hips = midpoint(*lh, *rh);
  for (int i = 0; i < 5; ++i) {
    // h takes 0.5, 0.6, 0.7, 0.8 and 0.9 of the way from the shoulders' midpoint to the hips'.
    const float h = float(i) * 0.4f * 0.25f + 0.5f;
    const Point p{shoulders.first + h * (hips.first - shoulders.first),
                  shoulders.second + h * (hips.second - shoulders.second)};
    push_horizontal_pair(list, p, offset, sigma, max_disp);
  }
}

}  // namespace

void push_limb_centers(std::vector<Center>& list, const BodyPose& pose, int from, int to, float strength,
                       float width_factor) {
  const auto a = pose.keypoint(std::size_t(from)), b = pose.keypoint(std::size_t(to));
  if (!a || !b) return;
  const float dx = b->first - a->first, dy = b->second - a->second, g = length(dx, dy);
  // Besides skipping tiny limbs, this keeps g away from zero for the divisions below.
  if (g < 10.0f) return;
  const float l = g * width_factor, sigma = 0.5f * l, max_disp = 0.03f * l * strength;
  // (nx, ny) is the limb's unit normal, and (vx, vy) moves 0.45 of the limb's assumed width l
  // along it. Each point on the axis thus gets one push on either side, both directed away from
  // the axis, whatever the limb's angle.
  const float nx = -dy / g, ny = dx / g, vx = 0.45f * l * nx, vy = 0.45f * l * ny;
  for (float f : {0.15f, 0.29f, 0.43f, 0.57f, 0.71f, 0.85f}) {
    const float ax = a->first + f * dx, ay = a->second + f * dy;
    list.push_back({ax + vx, ay + vy, nx, ny, sigma, max_disp});
    list.push_back({ax - vx, ay - vy, -nx, -ny, sigma, max_disp});
  }
}

// A strength that is zero, negative or NaN fails the > 0 test and leaves its part out. With
// everything on, the list holds 16 neck, 48 arm, 10 waist and 48 leg pushes, 122 in all, which
// stays within the reserved 128 and equals kMaxCenters.
std::vector<Center> build_extra_flow_centers(const BodyPose& pose, const SlimmingStrengths& strengths) {
  std::vector<Center> list;
  list.reserve(128);
  if (strengths[0] > 0) push_neck(list, pose, strengths[0]);
  if (strengths[1] > 0)
    for (const LimbSpec& l : kArmLimbs) push_limb_centers(list, pose, l.from, l.to, strengths[1], l.width_factor);
  if (strengths[2] > 0) push_waist(list, pose, strengths[2]);
  if (strengths[3] > 0)
    for (const LimbSpec& l : kLegLimbs) push_limb_centers(list, pose, l.from, l.to, strengths[3], l.width_factor);
  return list;
}

// Writes every value of the row, zero where nothing reaches, so the row need not be cleared
// beforehand. Splitting the row into spans with a fixed set of pushes spares each column a walk
// over the whole list.
void gather_extra_flow_rows(float* row, uint32_t y, uint32_t width, const std::vector<Center>& centers) {
  // Only pushes within reach of this row and of the column, kept in list
  // order so the sums match a walk over every push: none reaches a column
  // |x − cx| ≥ reach away (the columns kept have a pixel's margin), and one
  // at a column that is not finite adds nothing anywhere.
  struct Near {
    const Center* c;
    uint32_t from, to;
  };
  std::vector<Near> near;
  std::vector<uint32_t> cuts{0, width};
  for (const Center& c : centers) {
    const float dy = float(y) - c.cy, reach = 2.5f * c.sigma;
    // Written as a negated "less than" so that a NaN in cy or sigma also drops the push.
    if (!(dy * dy < reach * reach) || !std::isfinite(c.cx)) continue;
    // Clamping precedes the cast, since converting a negative or too large float to uint32_t is
    // undefined. For cx 10, sigma 2 and width 20 the reach is 5, which gives from 4 and to 17
    // (exclusive), while the columns truly reached are 6 to 14.
    const auto from = uint32_t(std::clamp(std::floor(c.cx - reach) - 1.0f, 0.0f, float(width)));
    const auto to = uint32_t(std::clamp(std::ceil(c.cx + reach) + 2.0f, 0.0f, float(width)));
    if (from >= to) continue;
    near.push_back({&c, from, to});
    cuts.push_back(from), cuts.push_back(to);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Between two cuts the same pushes reach every column.
  std::vector<const Center*> active;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const uint32_t x0 = cuts[k], x1 = cuts[k + 1];
    active.clear();
    // Every from and to is itself a cut, so a push covers a span wholly or not at all, and
    // comparing the ends is enough.
    for (const Near& n : near)
      if (n.from <= x0 && x1 <= n.to) active.push_back(n.c);
    for (uint32_t x = x0; x < x1; ++x) {
      float sx = 0, sy = 0;
      for (const Center* c : active) {
        const float ddx = float(x) - c->cx, ddy = float(y) - c->cy, d2 = ddx * ddx + ddy * ddy;
        const float reach = 2.5f * c->sigma;
        // The exact test is still needed: the spans carry a margin, and the reach is a circle, not
        // a box. At its edge the weight has fallen to exp(−3.125), about 0.04.
        if (d2 < reach * reach) {
          const float w = std::exp(-d2 / (2.0f * c->sigma * c->sigma));
          sx += c->dir_x * c->max_disp * w;
          sy += c->dir_y * c->max_disp * w;
        }
      }
      row[2 * x] = sx;
      row[2 * x + 1] = sy;
    }
  }
}

// Here y counts the mask's own rows, not the image's. Pixels outside the mask keep their flow, and
// mask.values must fill rows × cols, as it is indexed without a check.
void apply_protect_mask_rows(float* row, uint32_t y, uint32_t width, const FloatMask& mask) {
  if (y >= mask.rows) return;
  const std::size_t n = std::min<std::size_t>(width, mask.cols);
  for (std::size_t x = 0; x < n; ++x) {
    const float m = mask.values[std::size_t(y) * mask.cols + x];
    if (m > 0) {
      // A mask value of 0.25 keeps 0.75 of the flow; one above 1 stops at 0 instead of reversing
      // the push.
      const float keep = std::max(1.0f - m, 0.0f);
      row[2 * x] *= keep;
      row[2 * x + 1] *= keep;
    }
  }
}

// Leaves the image's border pixels unwritten, so out_row must already hold their values. src must
// be a separate buffer, because the neighbours have to be read unsmoothed.
void smooth_flow_rows(float* out_row, const float* src, uint32_t src_first, uint32_t y, uint32_t width,
                      uint32_t height) {
  if (y == 0 || y + 1 >= height) return;
  auto at = [&](uint32_t xx, uint32_t yy, int c) {
    return src[(std::size_t(yy - src_first) * width + xx) * 2 + std::size_t(c)];
  };
  for (uint32_t x = 1; x + 1 < width; ++x)
    for (int c = 0; c < 2; ++c) {
      const float sum = at(x - 1, y - 1, c) + 2 * at(x, y - 1, c) + at(x + 1, y - 1, c) + 2 * at(x - 1, y, c) +
                        4 * at(x, y, c) + 2 * at(x + 1, y, c) + at(x - 1, y + 1, c) + 2 * at(x, y + 1, c) +
                        at(x + 1, y + 1, c);
      // The weights 1 2 1, 2 4 2, 1 2 1 add up to 16, so an even flow keeps its strength.
      out_row[2 * x + std::size_t(c)] = sum / 16.0f;
    }
}

void smooth_flow_cpu(std::vector<float>& flow, uint32_t width, uint32_t height) {
  if (width < 3 || height < 3) return;
  const std::vector<float> src = flow;
  parallel_rows(height, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      smooth_flow_rows(flow.data() + y * width * 2, src.data(), 0, uint32_t(y), width, height);
  });
}

// Needs first ≤ last ≤ height. For rows 10 to 19 of a 100-row image it gathers rows 9 to 20, then
// smooths the ten asked for; at the image's top or bottom the extra row falls away.
std::vector<float> extra_flow_rows(const std::vector<Center>& centers, uint32_t width, uint32_t height,
                                   const FloatMask* protect_mask, uint32_t mask_first, uint32_t first,
                                   uint32_t last) {
  const std::size_t row_values = std::size_t(width) * 2;
  if (centers.empty()) return prefaulted_vector<float>(row_values * (last - first));
  // The smoothing reads a row above and below.
  const uint32_t a = first - std::min(first, 1u), b = std::min(height, last + 1);
  std::vector<float> gathered = prefaulted_vector<float>(row_values * (b - a));
  parallel_rows(b - a, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      float* row = gathered.data() + r * row_values;
      const uint32_t y = a + uint32_t(r);
      gather_extra_flow_rows(row, y, width, centers);
      // Turns the image row into a row of the mask band.
      if (protect_mask) apply_protect_mask_rows(row, y - mask_first, width, *protect_mask);
    }
  });
  std::vector<float> out = prefaulted_vector<float>(row_values * (last - first));
  parallel_rows(last - first, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      float* row = out.data() + r * row_values;
      // The copy gives the border pixels their final values, as the smoothing below passes over
      // them.
      std::copy_n(gathered.data() + (first + r - a) * row_values, row_values, row);
      if (width >= 3 && height >= 3) smooth_flow_rows(row, gathered.data(), a, first + uint32_t(r), width, height);
    }
  });
  return out;
}

std::vector<float> gather_extra_body_flow(const BodyPose& pose, uint32_t width, uint32_t height,
                                          const SlimmingStrengths& strengths, const FloatMask* protect_mask) {
  const std::vector<Center> centers = build_extra_flow_centers(pose, strengths);
  if (centers.empty()) return std::vector<float>(std::size_t(width) * height * 2, 0.0f);
  // A mask whose values do not fill its rows and columns counts as absent.
  const bool use_mask = protect_mask && !protect_mask->empty() &&
                        protect_mask->values.size() == protect_mask->rows * protect_mask->cols;

  if (gpu::gpu_available()) {
    std::span<const float> mask;
    if (use_mask) mask = protect_mask->values;
    auto gathered = gpu::ops::extra_flow_gather_gpu(centers, width, height, mask);
    if (gathered) {
      auto smoothed = gpu::ops::flow_smooth_gpu(*gathered, width, height);
      // Moved out of the result, so a flow the size of the image is not copied.
      if (smoothed) return std::move(*smoothed);
      // The gathered flow is already complete, so only the blur is redone, not the sum over the
      // pushes.
      smooth_flow_cpu(*gathered, width, height);
      return std::move(*gathered);
    }
    ZV_LOG_WARN(kFbbrTarget, "[fbbr] GPU extra_flow 失败，回退 CPU: " + gathered.message());
  }

  return extra_flow_rows(centers, width, height, use_mask ? protect_mask : nullptr, 0, 0, height);
}

}  // namespace zv::fbbr
