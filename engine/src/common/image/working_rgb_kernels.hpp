#pragma once

// The colour arithmetic of every conversion between the working image
// (linear ProPhoto, D50) and the engine's other pixel forms: one pixel in,
// one pixel out, no state. The drivers in working_rgb.hpp own the buffers,
// check sizes and spread the pixels over the data-parallel pool.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zv::working_rgb {

using Mat3 = std::array<float, 9>;  // row-major, multiplies column vectors

// Built once on first use from the stored ProPhoto, Bradford and sRGB
// matrices, in single precision: (XYZ→sRGB × Bradford) × ProPhoto→XYZ, and
// its inverse by cofactors over the determinant.
const Mat3& working_to_linear_srgb();
const Mat3& linear_srgb_to_working();

inline void mul(const Mat3& m, const float* in, float* out) {
  const float r = in[0], g = in[1], b = in[2];
  out[0] = m[0] * r + m[1] * g + m[2] * b;
  out[1] = m[3] * r + m[4] * g + m[5] * b;
  out[2] = m[6] * r + m[7] * g + m[8] * b;
}

// sRGB transfer curve; srgb_encode expects v clamped to [0, 1].
float srgb_decode(float v);
float srgb_encode(float v);
// The byte srgb_encode(v) rounds to (× 255, half up) for v in [0, 1], read
// from a table of the values where each byte begins; NaN gives 0.
uint8_t srgb8_from_linear(float v);
// The same for n values, the table looked up once.
void srgb8_from_linear_n(const float* v, uint8_t* out, std::size_t n);

// Where the display's luminance roll-off begins, and the room above it.
inline constexpr float kDisplayShoulderStart = 0.9f;
inline constexpr float kDisplayShoulderWidth = 1.0f - 0.9f;  // 0.100000024 in single precision

// Working pixel to sRGB-encoded 0..1 values: negative sRGB components to 0,
// luminance above 0.9 rolled off toward 1.0 (hue kept), then encoded.
void encode_display_pixel(const float* working, float* display);
// The same rounded to bytes, half up: (1, 1, 1) gives 249.
void encode_srgb8_pixel(const float* working, uint8_t* bytes);
// encode_srgb8_pixel over `pixels` working pixels into RGB bytes, the
// tables looked up once.
void encode_srgb8_rgb(const float* working, uint8_t* rgb, std::size_t pixels);
// encode_srgb8_pixel over `pixels` working pixels into RGBA bytes, alpha 255.
void encode_srgb8_rgba(const float* working, uint8_t* rgba, std::size_t pixels);
// srgb_decode(b × 0.003921569) for each byte b, built once.
const float* srgb8_decode_table();
// Bytes (× 0.003921569) or 0..1 floats (clamped) decoded to a working pixel;
// the result is not clamped.
void decode_srgb8_pixel(const uint8_t* bytes, float* working);
void decode_srgb01_pixel(const float* encoded, float* working);
// Linear ProPhoto adopted as is, except negatives and NaN become 0.
inline float adopt_linear_prophoto(float v) { return v > 0.0f ? v : 0.0f; }
// Source pixel index of output pixel i of a nearest-neighbour reduction
// from src_w × src_h to dst_w columns with factors sx = W / W', sy = H / H'.
std::size_t nearest_source_index(std::size_t i, uint32_t src_w, uint32_t src_h, uint32_t dst_w, float sx, float sy);

}  // namespace zv::working_rgb
