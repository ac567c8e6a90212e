#pragma once

// Shadows and highlights through a tone equaliser: eight Gaussian bands on
// the exposure axis (−8 … 0 EV) carry gains fitted to the two sliders; a
// pixel's gain is the band sum at the EV of its smoothed, median-normalised
// luminance, clamped to [0.25, 4].

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zv::color_grading {

inline constexpr int kToneBands = 8;
inline constexpr float kToneBandDivisor = 3.9999998f;  // 2σ² with σ = √2 in f32
extern const std::array<float, kToneBands> kToneBandCentres;

// Least-squares band gains for the two sliders, or nothing when the
// Cholesky factorisation of the normal matrix meets a pivot <= 0.
std::optional<std::array<float, kToneBands>> band_weights(float shadows, float highlights);

// Target gains 2^(2s·w_s + 2h·w_h) at the nine sample points −8 … 0 EV.
std::array<float, 9> tone_targets(float shadows, float highlights);

// Summed band curve at ev (not clamped).
float band_gain(const std::array<float, kToneBands>& gains, float ev);

// Engine work of the gain query: the eight gains of band_weights, or none.
// Never an error.
std::optional<std::vector<float>> solve_tone_equalizer_gains(float shadows, float highlights);

// Mean over the (2r+1)² window clipped at the borders, through an f64
// summed-area table. Precondition: plane.size() == width × height > 0.
std::vector<float> box_mean(std::span<const float> plane, uint32_t width, uint32_t height, uint32_t radius);

// Self-guided filter (the guide is the input), all in f32. Same
// precondition as box_mean.
std::vector<float> guided_filter(std::span<const float> plane, uint32_t width, uint32_t height, uint32_t radius,
                                 float eps);

// Median-normalised (median to 1/16) luminance smoothed by the guided
// filter with radius max(8, min side / 20) and eps 1e-4; empty when a side
// is 0 or the plane length is not width × height.
std::vector<float> smooth_luminance_guided(std::span<const float> luminance, uint32_t width, uint32_t height);
// The same from a plane nobody else needs, worked on in its memory.
std::vector<float> smooth_luminance_guided(std::vector<float>&& luminance, uint32_t width, uint32_t height);

// The pieces of smooth_luminance_guided, for a caller that smooths a band
// of rows of a larger frame: the stride of the median's samples over the
// frame's pixels, the scale from those samples, the filter's radius for the
// frame's size, the normalisation by that scale (in place) and the
// smoothing of a band's normalised plane with that radius. Rows within two
// radii of a band edge that is not the frame's own differ from the frame's.
std::size_t luminance_sample_stride(std::size_t pixels);
float normalising_scale_of_samples(std::vector<float> samples);
float normalising_scale(std::span<const float> luminance);
uint32_t luminance_smoothing_radius(uint32_t width, uint32_t height);
void normalise_luminance(std::span<float> luminance, float scale);
std::vector<float> smooth_normalised_band(std::span<const float> normalised, uint32_t width, uint32_t rows,
                                          uint32_t radius);

struct ShadowsHighlightsPrepared {
  uint32_t active = 0;
  uint32_t use_factors = 0;  // 0 when the solve gave nothing: gain 1 everywhere
  float factors[kToneBands] = {};
};
ShadowsHighlightsPrepared prepare_shadows_highlights(float shadows, float highlights);

// The CPU step on the three gamma-1.8 planes of the tone block, in place.
// Planes of a length other than width × height are left unchanged.
void apply_shadows_highlights(const ShadowsHighlightsPrepared& prep, std::vector<float>& r, std::vector<float>& g,
                              std::vector<float>& b, uint32_t width, uint32_t height);
// The luminance the step smooths, from the three planes.
std::vector<float> shadows_highlights_luminance(const std::vector<float>& r, const std::vector<float>& g,
                                                const std::vector<float>& b);
// The step's gains from a smoothed luminance already made (one value per
// pixel of the planes).
void apply_shadows_highlights_gains(const ShadowsHighlightsPrepared& prep, std::vector<float>& r, std::vector<float>& g,
                                    std::vector<float>& b, std::span<const float> smooth);

}  // namespace zv::color_grading
