/*
 * Per-pixel retouching steps on three-float working RGB, plus a bilinear read of the feather mask.
 * Most steps convert the pixel to linear sRGB, change it there, in its encoded values or in HSV,
 * and convert it back; lab_pull and masked_white_balance work on the working values directly.
 * Results go through local arrays or are written after their inputs are read, so `out` may be the
 * same pixel as `in`. The highlight and whitening steps come in two parts: one function gives a
 * weight, the other applies a weight it is handed.
 */
#include "common/image/retouch/retouch_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/masks/feather_mask.hpp"
#include "common/image/working_rgb_kernels.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"

namespace zv::retouch_kernels {
namespace {

using working_rgb::mul;

// The clamp drops whatever lies outside the sRGB gamut, so a pixel that must keep such colours has
// to bypass enc and dec.
float enc(float c) { return working_rgb::srgb_encode(std::clamp(c, 0.0f, 1.0f)); }
float dec(float e) { return working_rgb::srgb_decode(std::clamp(e, 0.0f, 1.0f)); }
float y601(const float* c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void to_lin(const float* pixel, float* lin) { mul(working_rgb::working_to_linear_srgb(), pixel, lin); }
void back(const float* lin, float* pixel) { mul(working_rgb::linear_srgb_to_working(), lin, pixel); }

void copy(const float* in, float* out) {
  // std::copy does not allow the destination to be the start of its source, hence the test for
  // in-place calls.
  if (in != out) std::copy(in, in + 3, out);
}

}  // namespace

// Below `eps` of spread the hue is 0, and below `eps` of value the saturation is 0, which avoids
// dividing by zero. (0.2, 0.4, 0.8) has spread 0.6 and blue on top: hue 60 × (-0.2 / 0.6 + 4) =
// 220, saturation 0.75, value 0.8.
Hsv to_hsv(const float* c, float eps) {
  const float v = std::max({c[0], c[1], c[2]});
  const float d = v - std::min({c[0], c[1], c[2]});
  float h = 0.0f;
  if (d >= eps) {
    if (std::fabs(v - c[0]) < eps) h = 60.0f * std::fmod((c[1] - c[2]) / d, 6.0f);
    else if (std::fabs(v - c[1]) < eps) h = 60.0f * ((c[2] - c[0]) / d + 2.0f);
    else h = 60.0f * ((c[0] - c[1]) / d + 4.0f);
    // Red on top with blue above green gives a negative hue, since fmod keeps the sign.
    if (h < 0.0f) h += 360.0f;
  }
  return {h, v < eps ? 0.0f : d / v, v};
}

// Expects a hue in 0..360. For (220, 0.75, 0.8) chroma is 0.6, x and m are 0.2, and the fourth
// sector gives back (0.2, 0.4, 0.8).
void from_hsv(const Hsv& p, float* c) {
  const float chroma = p.v * p.s;
  const float x = chroma * (1.0f - std::fabs(std::fmod(p.h / 60.0f, 2.0f) - 1.0f));
  const float m = p.v - chroma;
  float r, g, b;
  if (p.h < 60.0f) r = chroma, g = x, b = 0;
  else if (p.h < 120.0f) r = x, g = chroma, b = 0;
  else if (p.h < 180.0f) r = 0, g = chroma, b = x;
  else if (p.h < 240.0f) r = 0, g = x, b = chroma;
  else if (p.h < 300.0f) r = x, g = 0, b = chroma;
  else r = chroma, g = 0, b = x;
  c[0] = r + m, c[1] = g + m, c[2] = b + m;
}

void hsv_lift(const float* in, float mask, float strength, float* out) {
  float lin[3];
  to_lin(in, lin);
  Hsv p = to_hsv(lin, 1e-5f);
  const float w = p.v < 0.2f ? 0.0f : std::pow(clamp01((p.v - 0.2f) / 0.8f), 1.5f);
  // At value 0.6 w is 0.5^1.5 ≈ 0.354, so mask 1 and strength 0.5 lift it to about 0.685. The
  // factor 1.2 can carry the value past 1, which the clamp after from_hsv catches.
  p.v = p.v + (1.0f - p.v) * (mask * strength * w * 1.2f);
  float rgb[3];
  from_hsv(p, rgb);
  for (float& c : rgb) c = clamp01(c);
  back(rgb, out);
}

float highlight_weight(const float* in, float mask) {
  float lin[3];
  to_lin(in, lin);
  const float e = std::max({enc(lin[0]), enc(lin[1]), enc(lin[2])});
  // The brightest encoded channel decides: 0.8 under mask 0.5 weighs 0.5 × 0.5 = 0.25.
  return e > 0.6f && mask > 0.1f ? (e - 0.6f) / 0.4f * mask : 0.0f;
}

void highlight_lift(const float* in, float weight, float strength, float* out) {
  // The negated test also sends a NaN weight here, and the pixel skips the gamut clamp and both
  // matrices.
  if (!(weight > 0.01f)) return copy(in, out);
  float lin[3];
  to_lin(in, lin);
  for (float& c : lin) {
    const float e = enc(c);
    c = dec(clamp01(e + (1.0f - e) * weight * strength));
  }
  back(lin, out);
}

// The pieces meet at 0.4, 0.7 and 0.9, so the weight has no jump as luminance rises; y = 0.5 gives
// 0.8 before the mask.
float whitening_weight(const float* in, float mask) {
  float lin[3];
  to_lin(in, lin);
  const float y = y601(lin);
  float w;
  if (y < 0.2f) {
    w = 0.2f + (y / 0.2f) * 0.2f;
  } else if (y < 0.4f) {
    w = 0.4f + ((y - 0.2f) / 0.2f) * 0.3f;
  } else if (y < 0.6f) {
    const float t = (y - 0.4f) / 0.2f;
    w = 0.7f + t * t * (3.0f - 2.0f * t) * 0.2f;
  } else {
    w = 0.9f + ((y - 0.6f) / 0.4f) * 0.1f;
  }
  return w * mask;
}

void whiten_linear(const float* in, float weight, float strength, float* out) {
  float lin[3];
  to_lin(in, lin);
  // Closes part of the gap to 1 in linear light, where highlight_lift does so on encoded values.
  for (float& c : lin) c = clamp01(c + (1.0f - c) * weight * strength);
  back(lin, out);
}

// `l` and `target` are on a 0..255 scale. With l 100, target 200, alpha 0.5 and gamma 1, k is
// about 0.25: a face reference gives 125 and cannot overshoot the target, while the other way adds
// k × target, gives 150 and can.
void body_levelling(const float* in, float mask, float l, float target, float alpha, float gamma,
                    bool face_reference, float* out) {
  if (!(mask >= kSkinThreshold) || l >= target) return copy(in, out);
  const float n = clamp01(1.0f - l / (target + 1e-5f));
  const float k = alpha * std::pow(n, gamma);
  float l2 = face_reference ? l + std::min(k, 1.0f) * (target - l) : l + k * target;
  l2 = std::clamp(l2, 0.0f, 255.0f);
  const float g = l2 / (l + 1e-5f);
  float lin[3], a[3], lifted[3];
  to_lin(in, lin);
  for (int c = 0; c < 3; ++c) a[c] = dec(enc(lin[c]) * g);
  back(a, lifted);
  // The blend also follows encoded green, so dark pixels take less of the lift.
  const float b = clamp01(mask * enc(lin[1]));
  for (int c = 0; c < 3; ++c) out[c] = in[c] * (1.0f - b) + lifted[c] * b;
}

void hue_unify(const float* in, float mask, float median_luminance, float mean_hue, float strength, float* out) {
  if (!(mask >= kSkinThreshold)) return copy(in, out);
  float display[3];
  working_rgb::encode_display_pixel(in, display);
  if (y601(display) * 255.0f < 0.5f * median_luminance) return copy(in, out);
  float lin[3], e[3];
  to_lin(in, lin);
  for (int c = 0; c < 3; ++c) e[c] = enc(lin[c]);
  Hsv p = to_hsv(e, 1e-6f);
  float delta = mean_hue - p.h;
  // Takes the short way round the circle: from hue 350 to a mean of 10 the difference is 20, not
  // -340.
  if (delta > 180.0f) delta -= 360.0f;
  else if (delta < -180.0f) delta += 360.0f;
  if (std::fabs(delta) > 30.0f) return copy(in, out);
  p.h += delta * clamp01(mask * strength);
  // The shifted hue may leave 0..360 by up to 30°; the sector choice wants it inside.
  if (p.h < 0.0f) p.h += 360.0f;
  else if (p.h >= 360.0f) p.h -= 360.0f;
  float rgb[3];
  from_hsv(p, rgb);
  for (float& c : rgb) c = dec(std::max(c, 0.0f));
  back(rgb, out);
}

// Moves a and b toward their targets and keeps L, without passing through sRGB. With mask 1 and
// strength 0.5, k is 0.29, so a = 20 with target 10 becomes 17.1.
void lab_pull(const float* in, float mask, float strength, float target_a, float target_b, float* out) {
  if (!(mask >= kSkinThreshold)) return copy(in, out);
  const float r = in[0], g = in[1], b = in[2];
  const float x = color_grading::clamp0((0.7976749f * r + 0.1351917f * g + 0.0313534f * b) / 0.96422f);
  const float y = color_grading::clamp0(0.2880402f * r + 0.7118741f * g + 0.0000857f * b);
  // In ProPhoto RGB only blue contributes to Z, with the D50 white's own 0.82521 as factor, so Z
  // over white is just blue.
  const float z = color_grading::clamp0(b);
  const float fx = color_grading::lab_f(x), fy = color_grading::lab_f(y), fz = color_grading::lab_f(z);
  const float L = 116.0f * fy - 16.0f, A = 500.0f * (fx - fy), B = 200.0f * (fy - fz);
  const float k = std::min(mask, 1.0f) * strength * 0.58f;
  const float a2 = A + (target_a - A) * k, b2 = B + (target_b - B) * k;
  const float gy = (L + 16.0f) / 116.0f, gx = gy + a2 / 500.0f, gz = gy - b2 / 200.0f;
  const float xyz[3] = {0.96422f * color_grading::lab_f_inv(gx), color_grading::lab_f_inv(gy),
                        0.82521f * color_grading::lab_f_inv(gz)};
  mul(color_grading::xyz_d50_to_pp(), xyz, out);
  for (int c = 0; c < 3; ++c) out[c] = color_grading::clamp0(out[c]);
}

void masked_white_balance(const float* in, float mask, float temperature, float tint, float* out) {
  if (!(mask >= kSkinThreshold)) return copy(in, out);
  float w[3];
  color_grading::white_balance_poly(in, temperature, tint, w);
  const float m = std::min(mask, 1.0f);
  for (int c = 0; c < 3; ++c) out[c] = in[c] + m * (w[c] - in[c]);
}

namespace {

// k = 0.5 leaves a channel as it is, so strength and mask scale the layer's distance from 0.5. A
// layer value of 0.7 at strength 1 and mask 0.5 gives k 0.6, turning an encoded 0.5 into 0.55.
// Layers with fewer than three channels use their first for all.
void soft_light_lin(const float* lin, const float* layer, std::size_t layer_channels, float mask, float strength,
                    float* result) {
  for (int c = 0; c < 3; ++c) {
    const float e = enc(lin[c]);
    float k = layer[layer_channels >= 3 ? c : 0];
    k = clamp01((k - 0.5f) * strength + 0.5f);
    k = clamp01((k - 0.5f) * mask + 0.5f);
    result[c] = dec(clamp01(2.0f * k * e + (1.0f - 2.0f * k) * e * e));
  }
}

}  // namespace

void soft_light_layer(const float* in, const float* layer, std::size_t layer_channels, float mask, float strength,
                      float* out) {
  float lin[3], result[3];
  to_lin(in, lin);
  soft_light_lin(lin, layer, layer_channels, mask, strength, result);
  back(result, out);
}

void soft_light_layer_blend(const float* in, const float* layer, std::size_t layer_channels, float mask,
                            float strength, float mask2, float* out) {
  float lin[3], result[3];
  to_lin(in, lin);
  soft_light_lin(lin, layer, layer_channels, mask, strength, result);
  const float m2 = clamp01(mask2);
  // Mixes in linear light with the unclamped `lin`, so at mask2 = 0 colours outside sRGB survive.
  for (int c = 0; c < 3; ++c) result[c] = result[c] * m2 + lin[c] * (1.0f - m2);
  back(result, out);
}

float feather_resample(std::size_t row, std::size_t col, std::uint32_t width, std::uint32_t height) {
  const FloatMask& m = feather_mask();
  constexpr float side = float(kFeatherMaskSide);
  // Lines up pixel centres: at half the mask's width, column 0 lands on 0.5, midway between cells
  // 0 and 1. Width and height must not be zero.
  const float u = (float(col) + 0.5f) * (side / float(width)) - 0.5f;
  const float v = (float(row) + 0.5f) * (side / float(height)) - 0.5f;
  const std::size_t last = kFeatherMaskSide - 1;
  // The floor is raised to 0 before the cast, as a negative float has no defined unsigned value,
  // and `last` keeps both neighbours inside the mask.
  const std::size_t x0 = std::min(std::size_t(std::max(std::floor(u), 0.0f)), last), x1 = std::min(x0 + 1, last);
  const std::size_t y0 = std::min(std::size_t(std::max(std::floor(v), 0.0f)), last), y1 = std::min(y0 + 1, last);
  const float fx = u - float(x0), fy = v - float(y0);
  return (1.0f - fy) * ((1.0f - fx) * m.at(y0, x0) + fx * m.at(y0, x1)) +
         fy * ((1.0f - fx) * m.at(y1, x0) + fx * m.at(y1, x1));
}

}  // namespace zv::retouch_kernels
