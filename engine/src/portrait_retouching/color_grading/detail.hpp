#pragma once

// Local-contrast and detail stages: the running-sum box mean they share,
// clarity (tone block), and the detail block's luminance and chroma noise
// reduction and luminance sharpening.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::color_grading {

// Box mean over columns x−r … x+r then rows y−r … y+r, clipped at the
// borders (divisor = samples inside), by running sums; radius 0 copies.
// Precondition: plane.size() == width × height.
std::vector<float> box_blur(std::span<const float> plane, uint32_t width, uint32_t height, uint32_t radius);
// box_blur of a plane in its own memory, without a second plane.
void box_blur_in_place(std::vector<float>& plane, uint32_t width, uint32_t height, uint32_t radius);
// box_blur applied `passes` times to a copy (0 passes: the copy).
std::vector<float> box_blur_passes(std::span<const float> plane, uint32_t width, uint32_t height, uint32_t radius,
                                   uint32_t passes);
// ProPhoto luminance of each interleaved pixel.
std::vector<float> luminance_plane(std::span<const float> frame);

// Box means of a guide and of its square, shared by every input filtered
// with that guide.
struct GuideMeans {
  std::vector<float> mean;
  std::vector<float> mean_sq;
};
GuideMeans guide_means(std::span<const float> guide, uint32_t width, uint32_t height, uint32_t radius);
std::vector<float> guided_filter(const GuideMeans& means, std::span<const float> guide, std::span<const float> input,
                                 uint32_t width, uint32_t height, uint32_t radius, float eps);
// The same from an input plane nobody else needs: the guide-times-input
// plane is made in its memory, and the result comes back in it.
std::vector<float> guided_filter(const GuideMeans& means, std::span<const float> guide, std::vector<float>&& input,
                                 uint32_t width, uint32_t height, uint32_t radius, float eps);

// Guided filter with guide I over input p (equal lengths, width × height),
// every mean one box_blur of radius r.
std::vector<float> guided_filter(std::span<const float> guide, std::span<const float> input, uint32_t width,
                                 uint32_t height, uint32_t radius, float eps);

struct ClarityPrepared {
  uint32_t active = 0;  // |clarity| > 1e-5
  uint32_t radius = 12;  // min(max(min side / 25, 12), 120)
  float amount = 0.0f;   // clarity × 0.8
  float midtone_k = 0.35f;
};
ClarityPrepared prepare_clarity(float clarity, uint32_t width, uint32_t height);
// Scales each pixel by one factor in [1/1.55, 1.55]; a new frame.
std::vector<float> apply_clarity(const ClarityPrepared& prep, std::span<const float> frame, uint32_t width,
                                 uint32_t height);
// The same in the frame's own memory.
void apply_clarity_in_place(const ClarityPrepared& prep, std::vector<float>& frame, uint32_t width, uint32_t height);

struct SharpenPrepared {
  uint32_t active = 0;  // amount > 1e-5
  uint32_t radius = 2;  // clamp(round((radius − 0.5) × 2 + 1), 1, 6)
  float strength = 0.0f;   // amount × 1.5
  float threshold = 12.0f;  // (1 − detail) × 16, 8-bit luminance steps
};
SharpenPrepared prepare_sharpen(float amount, float radius, float detail);
// The detail steps below write a new frame; `storage`, when given, lends
// its memory for it (its contents do not matter).
std::vector<float> sharpen(const SharpenPrepared& prep, std::span<const float> frame, uint32_t width,
                           uint32_t height, std::vector<float> storage = {});

struct LuminanceNoisePrepared {
  uint32_t active = 0;  // noise_reduction > 1e-5
  uint32_t radius = 2;  // round(strength × 6 + 2)
  float eps = 1100.0f;  // (1 − detail) × 1800 + 200, squared 8-bit units
  float strength = 0.0f;
  float contrast_mix = 0.0f;  // (contrast + 1) / 2 when |contrast| > 1e-5
};
LuminanceNoisePrepared prepare_luminance_noise(float strength, float detail, float contrast);
std::vector<float> reduce_luminance_noise(const LuminanceNoisePrepared& prep, std::span<const float> frame,
                                          uint32_t width, uint32_t height, std::vector<float> storage = {});
// The same values written over the frame itself.
void reduce_luminance_noise_in_place(const LuminanceNoisePrepared& prep, std::vector<float>& frame, uint32_t width,
                                     uint32_t height);

struct ColorNoisePrepared {
  uint32_t active = 0;  // color_noise_reduction > 1e-5
  uint32_t radius = 2;  // round(strength × 10 + 2)
  uint32_t passes = 2;  // round(smoothness × 2 + 1)
  float detail = 0.5f;  // share of the unsmoothed chroma kept
};
ColorNoisePrepared prepare_color_noise(float strength, float detail, float smoothness);
std::vector<float> reduce_color_noise(const ColorNoisePrepared& prep, std::span<const float> frame, uint32_t width,
                                      uint32_t height, std::vector<float> storage = {});
void reduce_color_noise_in_place(const ColorNoisePrepared& prep, std::vector<float>& frame, uint32_t width,
                                 uint32_t height);

// Whole-image entries with the frame check (errors name the stage).
Result<WorkingRgb> apply_clarity(const WorkingRgb& image, float clarity);
Result<WorkingRgb> apply_sharpen(const WorkingRgb& image, float amount, float radius, float detail);

}  // namespace zv::color_grading
