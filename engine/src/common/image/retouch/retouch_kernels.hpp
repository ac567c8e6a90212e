#pragma once

// Per-pixel kernels of the CPU skin and smoothing passes: one working pixel
// (linear ProPhoto, 3 floats) and one or two mask values in, one pixel or a
// weight out. `in` and `out` may be the same pixel. The passes own the rows
// and spread them over the data-parallel pool.

#include <cstddef>
#include <cstdint>

namespace zv::retouch_kernels {

// Masks below this leave a pixel alone in the kernels that test it.
inline constexpr float kSkinThreshold = 5.0f / 255.0f;

// HSV of three values: hue in degrees (a negative one moved up by 360),
// 0 when max − min is below eps; saturation 0 when the maximum is below eps.
// Channel tests |max − c| < eps in the order R, G, B.
struct Hsv {
  float h, s, v;
};
Hsv to_hsv(const float* c, float eps);
// Back by the six 60° sectors; a hue outside 0..360 takes the first sector
// below 0 and the last at 360 or more.
void from_hsv(const Hsv& p, float* c);

// Skin brightness: V of the HSV of linear sRGB lifted toward 1 by
// mask × strength × w × 1.2, w = ((V − 0.2) / 0.8)^1.5 above V = 0.2. Every
// pixel goes both ways, so out-of-range sRGB is clamped even at mask 0.
void hsv_lift(const float* in, float mask, float strength, float* out);
// (E − 0.6) / 0.4 × mask for the brightest encoded channel E above 0.6 and
// a mask above 0.1, else 0.
float highlight_weight(const float* in, float mask);
// Encoded channels lifted by w × strength when w > 0.01.
void highlight_lift(const float* in, float weight, float strength, float* out);

// Whitening: a luminance weight from 0.2 (black) to 1.0 (white) × mask, and
// linear sRGB channels pulled toward 1 by weight × strength.
float whitening_weight(const float* in, float mask);
void whiten_linear(const float* in, float weight, float strength, float* out);

// Body tone levelling toward target T (0..255 luminance of the encoded
// colour; `luminance` is the pixel's own, precomputed by the pass).
void body_levelling(const float* in, float mask, float luminance, float target, float alpha, float gamma,
                    bool face_reference, float* out);
// Hue pulled toward `mean_hue` (degrees) when within 30° and the pixel is
// not darker than half the median luminance (0..255).
void hue_unify(const float* in, float mask, float median_luminance, float mean_hue, float strength, float* out);

// a*, b* pulled toward the targets by min(mask, 1) × strength × 0.58; L kept.
void lab_pull(const float* in, float mask, float strength, float target_a, float target_b, float* out);
// The white-balance transform blended in by min(mask, 1).
void masked_white_balance(const float* in, float mask, float temperature, float tint, float* out);

// Soft light of a grey layer (one value, or one per channel when `layer`
// holds three) scaled by strength and mask around 0.5.
void soft_light_layer(const float* in, const float* layer, std::size_t layer_channels, float mask, float strength,
                      float* out);
// The same, then blended with the input by the second mask (clamped 0..1).
void soft_light_layer_blend(const float* in, const float* layer, std::size_t layer_channels, float mask,
                            float strength, float mask2, float* out);

// Weight of the shared feather mask at output (row, col) of a
// width × height target, bilinear by pixel centres, not clamped.
float feather_resample(std::size_t row, std::size_t col, std::uint32_t width, std::uint32_t height);

}  // namespace zv::retouch_kernels
