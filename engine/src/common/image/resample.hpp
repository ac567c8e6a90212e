#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/region_geometry.hpp"

namespace zv::image_utils {

// The engine's one resampler. Separable, vertical pass first, float
// accumulation; for a reduction the kernel is widened by the scale factor so
// every source pixel contributes. Output samples are rounded to nearest and
// clamped to the layout's range (floats to 0..1).
enum class ResizeFilter {
  Nearest,     // support 0.5 (box of one pixel)
  Triangle,    // bilinear, support 1
  CatmullRom,  // cubic with B = 0, C = 0.5, support 2
  Gaussian,    // sigma 0.5, support 3
  Lanczos3,    // sinc windowed by sinc(x / 3), support 3
};

// Weight of the filter at distance x (in destination-scaled source pixels).
float filter_weight(ResizeFilter filter, float x);
float filter_support(ResizeFilter filter);

// Resizes to exactly width x height (both at least 1); the layout is kept.
DecodedImage resize(const DecodedImage& image, uint32_t width, uint32_t height, ResizeFilter filter);
Rgb8Image resize(const Rgb8Image& image, uint32_t width, uint32_t height, ResizeFilter filter);

// The pixels `window` of resize(image, new_width, new_height, filter), byte
// for byte, as an image of the window's size, without making the rest: the
// source is width × height RGB at `data` with rows `stride` bytes apart, so
// it may be a region of a larger picture. The window is cut to the output.
Rgb8Image resize_rgb8_window(const uint8_t* data, uint32_t width, uint32_t height, std::size_t stride,
                             uint32_t new_width, uint32_t new_height, ResizeFilter filter, PixelRect window);

// Interleaved float samples with `channels` per pixel; values clamped to 0..1.
std::vector<float> resize_f32(const float* data, uint32_t width, uint32_t height, uint32_t channels,
                              uint32_t new_width, uint32_t new_height, ResizeFilter filter);

// 8-bit interleaved samples straight into floats (value / 255) without a
// float copy of the source; the result is clamped to 0..1 like resize_f32.
std::vector<float> resize_u8_to_f32(const uint8_t* data, uint32_t width, uint32_t height, uint32_t channels,
                                    uint32_t new_width, uint32_t new_height, ResizeFilter filter);

// As resize_f32 over 16-bit samples, each read as table[sample] (65,536
// entries), so a full-size float copy of the source is never made.
std::vector<float> resize_u16_mapped(const uint16_t* data, uint32_t width, uint32_t height, uint32_t channels,
                                     const float* table, uint32_t new_width, uint32_t new_height,
                                     ResizeFilter filter);

// The same resize, its rows handed to `row` (new_width x channels values)
// on the pool's threads in no order, for callers that convert each row;
// each row comes from its thread's own scratch, no output picture is made.
void resize_u16_mapped_rows(const uint16_t* data, uint32_t width, uint32_t height, uint32_t channels,
                            const float* table, uint32_t new_width, uint32_t new_height, ResizeFilter filter,
                            const std::function<void(uint32_t y, const float* row)>& row);

// The same rows, three channels, from pixels of four 16-bit samples whose
// last is left out (LibRaw's developed picture, read where it lies).
void resize_u16x4_mapped_rgb_rows(const uint16_t (*pixels)[4], uint32_t width, uint32_t height, const float* table,
                                  uint32_t new_width, uint32_t new_height, ResizeFilter filter,
                                  const std::function<void(uint32_t y, const float* row)>& row);

}  // namespace zv::image_utils
