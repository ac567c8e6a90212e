#pragma once

// CIE L*a*b* relative to D50 of 8-bit sRGB pixels, through the engine's
// linear ProPhoto working space (the same matrices as the working image),
// and the small weighting curves the face harmonisation shares.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv::optimal_group_photo::ogp_face_composite {

struct Lab {
  float l = 0, a = 0, b = 0;
};

Lab srgb8_to_lab_d50(const uint8_t* rgb);
// Out-of-gamut values are clamped in linear light; bytes rounded half up.
void lab_d50_to_srgb8(const Lab& lab, uint8_t* rgb);
// The same for n pixels in a row, four at a time: each pixel gets exactly
// what the single-pixel form gives it.
void srgb8_to_lab_d50_row(const uint8_t* rgb, Lab* lab, std::size_t n);
void lab_d50_to_srgb8_row(const Lab* lab, uint8_t* rgb, std::size_t n);

// t clamped to 0..1, then t² (3 − 2t); NaN as 0.
float smoothstep01(float t);

// How much a pixel of lightness l and chroma c looks like skin, 0..1:
// a chroma factor (low for greys, falling off above 38) times a lightness
// bell around 52, faded above 66 and below 20.
float skin_tone_weight(float l, float c);

}  // namespace zv::optimal_group_photo::ogp_face_composite
