// Conversions between linear ProPhoto, linear sRGB and the sRGB encoding,
// with the engine's constants.

vec3 pp_to_lin_srgb(vec3 c) {
  return vec3(2.0338256 * c.r - 0.7275502 * c.g - 0.3067233 * c.b,
              -0.2288076 * c.r + 1.2318353 * c.g - 0.0029270 * c.b,
              -0.0085596 * c.r - 0.1533116 * c.g + 1.1622539 * c.b);
}

vec3 lin_srgb_to_pp(vec3 c) {
  return vec3(0.5294214 * c.r + 0.3301808 * c.g + 0.1405479 * c.b,
              0.0983776 * c.r + 0.8734059 * c.g + 0.0281618 * c.b,
              0.0168759 * c.r + 0.1176417 * c.g + 0.8651471 * c.b);
}

// Negative values take the linear segment, so pow() never sees them.
float lin_to_srgb(float v) {
  if (v <= 0.0031308) return 12.92 * v;
  return 1.055 * pow(v, 1.0 / 2.4) - 0.055;
}

float srgb_to_lin(float v) {
  if (v <= 0.04045) return v / 12.92;
  return pow((v + 0.055) / 1.055, 2.4);
}
