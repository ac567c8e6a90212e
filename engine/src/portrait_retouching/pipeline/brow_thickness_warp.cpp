#include "portrait_retouching/pipeline/brow_thickness_warp.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/image/masks/face_parsing_batch.hpp"
#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

namespace zv::pipeline {
namespace {

using face_slimming::MaskAxis;

struct Side {
  const FloatMask* mask;
  MaskAxis frame;
  float value;
};

// The working image sampled bilinearly at a point whose distance across the
// brow axis is divided by the thickness factor.
std::array<float, 3> sample_bilinear_scaled(const WorkingRgb& image, float x, float y, const MaskAxis& f,
                                            float value, float strength) {
  const float scale = std::clamp(1.0f + 0.52f * value * strength, 0.58f, 1.62f);
  const float dx = x - f.cx, dy = y - f.cy;
  const float u = dx * f.ax + dy * f.ay;
  const float v = (dx * f.px + dy * f.py) / scale;
  const float W1 = float(image.width - 1), H1 = float(image.height - 1);
  float sx = std::clamp(f.cx + u * f.ax + v * f.px - 0.5f, 0.0f, W1);
  float sy = std::clamp(f.cy + u * f.ay + v * f.py - 0.5f, 0.0f, H1);
  // A value or strength that is not a number must not become an index.
  if (!std::isfinite(sx)) sx = 0.0f;
  if (!std::isfinite(sy)) sy = 0.0f;
  const std::size_t x0 = std::size_t(sx), y0 = std::size_t(sy);
  const std::size_t x1 = std::min<std::size_t>(x0 + 1, image.width - 1), y1 = std::min<std::size_t>(y0 + 1, image.height - 1);
  const float fx = sx - float(x0), fy = sy - float(y0);
  std::array<float, 3> out{};
  const float* d = image.data.data();
  for (std::size_t c = 0; c < 3; ++c) {
    const float p00 = d[(y0 * image.width + x0) * 3 + c], p10 = d[(y0 * image.width + x1) * 3 + c];
    const float p01 = d[(y1 * image.width + x0) * 3 + c], p11 = d[(y1 * image.width + x1) * 3 + c];
    out[c] = (1 - fy) * ((1 - fx) * p00 + fx * p10) + fy * ((1 - fx) * p01 + fx * p11);
  }
  return out;
}

float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

void warp_face(WorkingRgb& image, const bridge::FaceDetection& face, float left, float right) {
  const std::uint32_t W = image.width, H = image.height;
  if (!face.faceParsing || !face.landmarks || !face.landmarks->densePoints) return;
  const auto& dense = *face.landmarks->densePoints;
  if (dense.size() != face_slimming::kLandmarkCount) return;
  const std::uint64_t ids[] = {2, 3};
  const auto masks = face_slimming::to_parsing_masks(models::expand_mask_batch(*face.faceParsing, ids, W, H));
  const FloatMask* m2 = face_slimming::parsing_class(&masks, 2, W, H);
  const FloatMask* m3 = face_slimming::parsing_class(&masks, 3, W, H);
  if (!m2 || !m3) return;
  const auto f2 = face_slimming::mask_principal_axis(*m2), f3 = face_slimming::mask_principal_axis(*m3);
  if (!f2 || !f3) return;
  // Class 3 is the brow over the eye the eye values call left.
  const Side sides[2] = {{m2, *f2, right}, {m3, *f3, left}};

  const float span = std::hypot(dense[93].first - dense[35].first, dense[93].second - dense[35].second);
  if (!std::isfinite(span)) return;
  const float d = std::max(span, 28.0f);
  const float scale = std::clamp(d / 128.0f, 0.75f, 1.35f);
  int64_t min_c = W, max_c = -1, min_r = H, max_r = -1;
  for (std::size_t y = 0; y < H; ++y)
    for (std::size_t x = 0; x < W; ++x)
      if (m2->at(y, x) > 0.03f || m3->at(y, x) > 0.03f) {
        min_c = std::min<int64_t>(min_c, x), max_c = std::max<int64_t>(max_c, x);
        min_r = std::min<int64_t>(min_r, y), max_r = std::max<int64_t>(max_r, y);
      }
  if (!(min_c < max_c) || !(min_r < max_r)) return;
  const int64_t x0 = std::max<int64_t>(min_c - 67, 0), y0 = std::max<int64_t>(min_r - 67, 0);
  const int64_t x1 = std::min<int64_t>(max_c + 67, int64_t(W) - 1), y1 = std::min<int64_t>(max_r + 67, int64_t(H) - 1);
  const std::size_t bw = std::size_t(x1 - x0 + 1), bh = std::size_t(y1 - y0 + 1);
  FloatMask box(bh, bw);
  for (std::size_t r = 0; r < bh; ++r)
    for (std::size_t c = 0; c < bw; ++c) {
      const float l = m2->at(std::size_t(y0) + r, std::size_t(x0) + c), rr = m3->at(std::size_t(y0) + r, std::size_t(x0) + c);
      box.at(r, c) = std::isnan(l) ? rr : std::max(l, rr);
    }
  const FloatMask soft = face_slimming::gaussian_smooth(face_slimming::dilate_disc(box, 7), 55);
  const WorkingRgb source = image;
  for (std::size_t r = 0; r < bh; ++r)
    for (std::size_t c = 0; c < bw; ++c) {
      const std::size_t y = std::size_t(y0) + r, x = std::size_t(x0) + c;
      const float mL = m2->at(y, x), mR = m3->at(y, x);
      const float m = std::isnan(mL) ? mR : std::max(mL, mR);
      const float s = soft.at(r, c);
      if (!(m > 0.028f || s > 1e-10f)) continue;
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      float wL, wR;
      if (mL + mR > 0.0001f) {
        wL = mL / (mL + mR);
        wR = mR / (mL + mR);
      } else {
        const float dL = std::hypot(px - f2->cx, py - f2->cy), dR = std::hypot(px - f3->cx, py - f3->cy);
        wL = dR / (dL + dR + 0.001f);
        wR = 1.0f - wL;
      }
      const float alpha = smoothstep(std::clamp((std::max(0.62f * m, s) - 0.0006f) / 0.0174f, 0.0f, 1.0f));
      std::array<float, 3> acc{};
      float weight = 0.0f;
      const float side_m[2] = {mL, mR}, side_w[2] = {wL, wR};
      for (std::size_t k = 0; k < 2; ++k) {
        const float w = side_w[k];
        if (!(std::fabs(sides[k].value) > 1e-6f) || !(w > 1e-5f)) continue;
        const float second = s * w * scale;
        const float strength = std::isnan(second) ? 0.62f * side_m[k] * scale : std::max(0.62f * side_m[k] * scale, second);
        const auto colour = sample_bilinear_scaled(source, px, py, sides[k].frame, sides[k].value, strength);
        const float kk = std::max(strength, 1e-6f) * w;
        for (std::size_t ch = 0; ch < 3; ++ch) acc[ch] += kk * colour[ch];
        weight += kk;
      }
      if (!(weight > 1e-8f)) continue;
      float* pixel = image.data.data() + (y * W + x) * 3;
      for (std::size_t ch = 0; ch < 3; ++ch) pixel[ch] = (1.0f - alpha) * pixel[ch] + alpha * (acc[ch] / weight);
    }
}

}  // namespace

void brow_thickness_warp(WorkingRgb& image, std::span<const bridge::FaceDetection> faces, float left, float right) {
  if (image.width == 0 || image.height == 0 || image.data.size() != std::size_t(image.width) * image.height * 3)
    return;
  for (const bridge::FaceDetection& face : faces) warp_face(image, face, left, right);
}

}  // namespace zv::pipeline
