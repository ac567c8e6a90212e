#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv {

// The retouch pipeline's float image: linear light, ProPhoto primaries, D50.
// data holds width * height * 3 floats (R, G, B per pixel, rows from the top).
// 1.0 is the diffuse white of an 8-bit source; values above carry highlights.
struct WorkingRgb {
  std::vector<float> data;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace zv

namespace zv::working_rgb {

using Mat3 = std::array<float, 9>;  // row-major, multiplies column vectors

// Built once on first use from the stored ProPhoto, Bradford and sRGB
// matrices, in single precision.
const Mat3& working_to_linear_srgb();
const Mat3& linear_srgb_to_working();

inline void mul(const Mat3& m, const float* in, float* out) {
  const float r = in[0], g = in[1], b = in[2];
  out[0] = m[0] * r + m[1] * g + m[2] * b;
  out[1] = m[3] * r + m[4] * g + m[5] * b;
  out[2] = m[6] * r + m[7] * g + m[8] * b;
}

float srgb_decode(float v);
float srgb_encode(float v);

// Working pixel to sRGB-encoded 0..1 values through the highlight shoulder
// (luminance above 0.9 rolled off toward 1.0, hue kept).
void encode_display_pixel(const float* working, float* display);

WorkingRgb from_srgb8(const Rgb8Image& image);

// Fault "working rgb size" (thrown: caught at the operation boundary) when
// data holds fewer than width * height * 3 values.
Rgb8Image to_srgb8(const WorkingRgb& image);

std::vector<float> to_srgb01_f32(const std::vector<float>& data);

// Errors: "gpu_srgb01_f32 len mismatch".
Result<WorkingRgb> from_srgb01_f32(const std::vector<float>& data, uint32_t width, uint32_t height);

// Negatives, zeros and NaN become 0. Errors: "linear_prophoto_f32 dimensions
// overflow", "linear_prophoto_f32 len mismatch".
Result<WorkingRgb> from_linear_prophoto_f32(uint32_t width, uint32_t height, const std::vector<float>& data);
// The same, taking the samples over instead of copying them.
Result<WorkingRgb> from_linear_prophoto_f32(uint32_t width, uint32_t height, std::vector<float>&& data);

// Errors: "gpu_prophoto_f32 len mismatch".
Result<WorkingRgb> from_gpu_prophoto_f32(const std::vector<float>& data, uint32_t width, uint32_t height);

// Nearest-neighbour copy whose longer side is at most 1024 (plain copy when
// it already fits).
WorkingRgb downscale_to_1024(const WorkingRgb& image);

}  // namespace zv::working_rgb
