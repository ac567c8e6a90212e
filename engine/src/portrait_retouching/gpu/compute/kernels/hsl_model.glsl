// The HSL model of the hue-selective stages, on linear ProPhoto values
// without clamping, as the CPU stages compute it.

const float PP_KR = 0.2880402;
const float PP_KG = 0.7118741;
const float PP_KB = 0.0000857;

float pp_lum(vec3 c) {
  precise float l = (PP_KR * c.r + PP_KG * c.g) + PP_KB * c.b;
  return l;
}

// (hue in degrees [0, 360), saturation, lightness, chroma)
vec4 rgb_to_hsl(vec3 c) {
  const float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
  const float d = mx - mn;
  const float l = (mx + mn) / 2.0;
  if (abs(d) < 1e-6) return vec4(0.0, 0.0, l, d);
  float h;
  if (abs(mx - c.r) < 1e-6) {
    h = (c.g - c.b) / d;
    if (c.g < c.b) h += 6.0;
  } else if (abs(mx - c.g) < 1e-6) {
    h = (c.b - c.r) / d + 2.0;
  } else {
    h = (c.r - c.g) / d + 4.0;
  }
  const float s = l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
  return vec4(60.0 * h, s, l, d);
}

float hue_to_rgb(float p, float q, float t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

vec3 hsl_to_rgb(float hue, float s, float l) {
  if (abs(s) < 1e-6) return vec3(l);
  const float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  const float p = 2.0 * l - q;
  const float k = hue / 360.0;
  return vec3(hue_to_rgb(p, q, k + 1.0 / 3.0), hue_to_rgb(p, q, k), hue_to_rgb(p, q, k - 1.0 / 3.0));
}

float hue_distance(float hue, float centre) {
  const float d = abs(hue - centre);
  return d > 180.0 ? 360.0 - d : d;
}
