/*
 * Converts between RGB and hue, saturation and lightness with stateless inline functions. Hues are
 * in degrees, and the wrapping helpers correct by a single turn, so inputs must already be near
 * the range.
 */
#pragma once

// The HSL model the hue-selective stages share (on linear ProPhoto values,
// no clamping), with the circular hue helpers.

#include <algorithm>
#include <cmath>

namespace zv::color_grading {

inline constexpr float kPi = 3.14159265358979f;

struct Hsl {
  float hue = 0.0f;  // degrees [0, 360)
  float s = 0.0f;
  float l = 0.0f;
  float chroma = 0.0f;  // max − min
};

inline Hsl rgb_to_hsl(float r, float g, float b) {
  const float mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
  Hsl o;
  o.chroma = mx - mn;
  o.l = (mx + mn) / 2.0f;
  const float c = o.chroma;
  if (std::fabs(c) < 1e-6f) return o;
  float h;
  if (std::fabs(mx - r) < 1e-6f) {
    h = (g - b) / c;
    if (g < b) h += 6.0f;
  } else if (std::fabs(mx - g) < 1e-6f) {
    h = (b - r) / c + 2.0f;
  } else {
    h = (r - g) / c + 4.0f;
  }
  o.hue = 60.0f * h;
  // Above lightness 1 this turns negative, and hsl_to_rgb still undoes it: (2, 1.2, 1.2) has l 1.6
  // and s -0.667, and q = 1.6 + 0.4 = 2 again.
  o.s = o.l > 0.5f ? c / (2.0f - mx - mn) : c / (mx + mn);
  return o;
}

// Rises from p to q over the first sixth of the turn, holds q to one half, and falls back to p at
// two thirds.
inline float hue_to_rgb(float p, float q, float t) {
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

inline void hsl_to_rgb(float hue, float s, float l, float* rgb) {
  if (std::fabs(s) < 1e-6f) {
    rgb[0] = rgb[1] = rgb[2] = l;
    return;
  }
  const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float p = 2.0f * l - q;
  const float k = hue / 360.0f;
  rgb[0] = hue_to_rgb(p, q, k + 1.0f / 3.0f);
  rgb[1] = hue_to_rgb(p, q, k);
  rgb[2] = hue_to_rgb(p, q, k - 1.0f / 3.0f);
}

inline float wrap_hue(float h) {
  if (h < 0.0f) h += 360.0f;
  // Also catches a tiny negative hue that rounded to exactly 360 in the step above.
  if (h >= 360.0f) h -= 360.0f;
  return h;
}

inline float hue_distance(float hue, float centre) {
  float d = std::fabs(hue - centre);
  // Takes the short way round: 350 and 10 are 20 apart, not 340.
  return d > 180.0f ? 360.0f - d : d;
}

// The comparison is false for NaN, so NaN becomes 0 as well.
inline float clamp0_hsl(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace zv::color_grading
