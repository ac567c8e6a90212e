#include "portrait_retouching/color_grading/detail.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"
#include "portrait_retouching/color_grading/for_each_index.hpp"
#include "portrait_retouching/masks/mask_lanes.hpp"

namespace zv::color_grading {

namespace {

// The blur of `in` into `out`, which may be `in` itself: the row pass reads
// each block of rows whole before it writes them back, and the column pass
// works in place; the sums are the same as a pass into a copy.
void box_blur_into(const float* in, float* out, uint32_t width, uint32_t height, uint32_t r) {
  // Eight rows at a time, interleaved so their running sums advance side by
  // side instead of one serial add chain per row; each row keeps its own
  // order of adds and subtracts.
  constexpr std::size_t kLanes = 8;
  parallel_rows((height + kLanes - 1) / kLanes, [&](std::size_t b0, std::size_t b1) {
    std::vector<float> lines(std::size_t(width) * kLanes), spare(width);
    for (std::size_t blk = b0; blk < b1; ++blk) {
      const std::size_t y0 = blk * kLanes, n = std::min<std::size_t>(kLanes, height - y0);
      // Lanes past the last row repeat it and write into a spare row.
      const float* from[kLanes];
      float* to[kLanes];
      for (std::size_t k = 0; k < kLanes; ++k) {
        from[k] = in + (y0 + std::min(k, n - 1)) * width;
        to[k] = k < n ? out + (y0 + k) * width : spare.data();
      }
      mask_lanes::box_mean_rows_entering_first(from, width, r, lines.data(), to);
    }
  }, std::max<std::size_t>(1, 512 / std::max<uint32_t>(width, 1)));
  // Columns in blocks; each column keeps its own running sum, so the result
  // equals a column-by-column pass. A row's values are overwritten before
  // the sums are done with them, so each block holds the last r + 1 rows
  // it read in a ring.
  const std::size_t held_rows = std::min<std::size_t>(r, height - 1) + 1;
  parallel_rows(width, [&](std::size_t x0, std::size_t x1) {
    const std::size_t cols = x1 - x0;
    std::vector<float> sum(cols, 0.0f);
    std::vector<float> held(held_rows * cols);
    // The element loops run in vector lanes with the same adds, subtracts
    // and divisions per column.
    for (std::size_t y = 0; y <= std::min<std::size_t>(height - 1, r); ++y)
      mask_lanes::add_lines(sum.data(), out + y * width + x0, cols);
    for (std::size_t y = 0; y < height; ++y) {
      const std::size_t count = std::min<std::size_t>(r, y) + std::min<std::size_t>(y + r, height - 1) - y + 1;
      const float* enter = y + r + 1 < height ? out + (y + r + 1) * width + x0 : nullptr;
      const float* leave = y >= r ? held.data() + ((y - r) % held_rows) * cols : nullptr;
      mask_lanes::column_mean_step_in_place(out + y * width + x0, held.data() + (y % held_rows) * cols, sum.data(),
                                            enter, leave, float(count), cols);
    }
  }, 16);
}

}  // namespace

void box_blur_in_place(std::vector<float>& plane, uint32_t width, uint32_t height, uint32_t r) {
  if (r == 0 || width == 0 || height == 0) return;
  box_blur_into(plane.data(), plane.data(), width, height, r);
}

std::vector<float> box_blur(std::span<const float> in, uint32_t width, uint32_t height, uint32_t r) {
  if (r == 0 || width == 0 || height == 0) return copy_buffer<float>(in);
  std::vector<float> out = new_buffer(in.size());
  box_blur_into(in.data(), out.data(), width, height, r);
  return out;
}

std::vector<float> box_blur_passes(std::span<const float> in, uint32_t width, uint32_t height, uint32_t r,
                                   uint32_t passes) {
  if (passes == 0) return copy_buffer<float>(in);
  std::vector<float> out = box_blur(in, width, height, r);
  for (uint32_t i = 1; i < passes; ++i) box_blur_in_place(out, width, height, r);
  return out;
}

std::vector<float> luminance_plane(std::span<const float> frame) {
  const std::size_t n = frame.size() / 3;
  std::vector<float> lum = new_buffer<float>(n);
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) lum[i] = pp_lum(frame[3 * i], frame[3 * i + 1], frame[3 * i + 2]);
  }, 16384);
  return lum;
}

GuideMeans guide_means(std::span<const float> guide, uint32_t width, uint32_t height, uint32_t r) {
  std::vector<float> sq = new_buffer(guide.size());
  for_each_index(guide.size(), [&](std::size_t i) { sq[i] = guide[i] * guide[i]; });
  box_blur_in_place(sq, width, height, r);
  return GuideMeans{box_blur(guide, width, height, r), std::move(sq)};
}

std::vector<float> guided_filter(const GuideMeans& g, std::span<const float> guide, std::vector<float>&& p,
                                 uint32_t width, uint32_t height, uint32_t r, float eps) {
  // Each intermediate plane is given up as soon as the next needs none of
  // it, and a and b take the places of the means they come from: on a full
  // frame every plane is a hundred megabytes.
  const std::size_t n = guide.size();
  std::vector<float> mean_p = box_blur(p, width, height, r);
  std::vector<float> mean_ip = std::move(p);
  for_each_index(n, [&](std::size_t i) { mean_ip[i] = guide[i] * mean_ip[i]; });
  box_blur_in_place(mean_ip, width, height, r);
  std::vector<float>& a = mean_ip;
  std::vector<float>& b = mean_p;
  for_each_index(n, [&](std::size_t i) {
    const float ai = (mean_ip[i] - mean_p[i] * g.mean[i]) / (g.mean_sq[i] - g.mean[i] * g.mean[i] + eps);
    b[i] = mean_p[i] - ai * g.mean[i];
    a[i] = ai;
  });
  std::vector<float> q = std::move(a);
  box_blur_in_place(q, width, height, r);
  box_blur_in_place(b, width, height, r);
  const std::vector<float>& mean_b = b;
  for_each_index(n, [&](std::size_t i) { q[i] = q[i] * guide[i] + mean_b[i]; });
  return q;
}

std::vector<float> guided_filter(const GuideMeans& g, std::span<const float> guide, std::span<const float> p,
                                 uint32_t width, uint32_t height, uint32_t r, float eps) {
  return guided_filter(g, guide, copy_buffer<float>(p), width, height, r, eps);
}

std::vector<float> guided_filter(std::span<const float> guide, std::span<const float> p, uint32_t width,
                                 uint32_t height, uint32_t r, float eps) {
  return guided_filter(guide_means(guide, width, height, r), guide, p, width, height, r, eps);
}

ClarityPrepared prepare_clarity(float clarity, uint32_t width, uint32_t height) {
  ClarityPrepared prep;
  prep.active = std::fabs(clarity) > 1e-5f;
  prep.radius = std::min<uint32_t>(std::max<uint32_t>(std::min(width, height) / 25, 12), 120);
  prep.amount = clarity * 0.8f;
  return prep;
}

namespace {

// `out` may be `frame`: the planes are taken from the frame first, and each
// value is read before it is written.
void clarity_into(const ClarityPrepared& prep, std::span<const float> frame, float* out, uint32_t width,
                  uint32_t height) {
  const std::vector<float> lum = luminance_plane(frame);
  const std::vector<float> blur = box_blur(lum, width, height, prep.radius);
  for_each_index(lum.size(), [&](std::size_t i) {
    const float l = lum[i];
    const float lc = std::max(l, 1e-9f);
    const float t = std::clamp(l / (l + prep.midtone_k), 0.0f, 1.0f);
    const float w = 4.0f * t * (1.0f - t);
    float l2 = std::max(l + w * prep.amount * (l - blur[i]), 1e-6f);
    l2 = std::clamp(l2, lc / 1.55f, lc * 1.55f);
    const float s = l2 / lc;
    for (int c = 0; c < 3; ++c) out[3 * i + c] = clamp0(frame[3 * i + c] * s);
  });
}

}  // namespace

std::vector<float> apply_clarity(const ClarityPrepared& prep, std::span<const float> frame, uint32_t width,
                                 uint32_t height) {
  std::vector<float> out = new_buffer(frame.size());
  clarity_into(prep, frame, out.data(), width, height);
  return out;
}

void apply_clarity_in_place(const ClarityPrepared& prep, std::vector<float>& frame, uint32_t width,
                            uint32_t height) {
  clarity_into(prep, frame, frame.data(), width, height);
}

SharpenPrepared prepare_sharpen(float amount, float radius, float detail) {
  SharpenPrepared prep;
  prep.active = amount > 1e-5f;
  prep.radius = uint32_t(std::clamp(std::round((radius - 0.5f) * 2.0f + 1.0f), 1.0f, 6.0f));
  prep.strength = amount * 1.5f;
  prep.threshold = (1.0f - detail) * 16.0f;
  return prep;
}

std::vector<float> sharpen(const SharpenPrepared& prep, std::span<const float> frame, uint32_t width,
                           uint32_t height, std::vector<float> storage) {
  const std::vector<float> lum = luminance_plane(frame);
  const std::vector<float> blur = box_blur_passes(lum, width, height, prep.radius, 2);
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  for_each_index(lum.size(), [&](std::size_t i) {
    float d = lum[i] - blur[i];
    if (prep.threshold > 0.5f) {
      const float t = 255.0f * std::fabs(d) / prep.threshold;
      if (t < 1.0f) d = d * t * t * (3.0f - 2.0f * t);
    }
    const float delta = d * prep.strength;
    for (int c = 0; c < 3; ++c) out[3 * i + c] = clamp0(frame[3 * i + c] + delta);
  });
  return out;
}

Result<WorkingRgb> apply_clarity(const WorkingRgb& image, float clarity) {
  if (auto ok = check_frame("clarity", image.data.size(), image.width, image.height); !ok) return ok.error();
  const ClarityPrepared prep = prepare_clarity(std::clamp(clarity, -1.0f, 1.0f), image.width, image.height);
  if (!prep.active || image.data.empty()) return image;
  return WorkingRgb{apply_clarity(prep, image.data, image.width, image.height), image.width, image.height};
}

Result<WorkingRgb> apply_sharpen(const WorkingRgb& image, float amount, float radius, float detail) {
  if (auto ok = check_frame("sharpen", image.data.size(), image.width, image.height); !ok) return ok.error();
  const SharpenPrepared prep =
      prepare_sharpen(std::clamp(amount, 0.0f, 1.0f), std::clamp(radius, 0.5f, 3.0f), std::clamp(detail, 0.0f, 1.0f));
  if (!prep.active || image.data.empty()) return image;
  return WorkingRgb{sharpen(prep, image.data, image.width, image.height), image.width, image.height};
}

}  // namespace zv::color_grading
