#pragma once

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb_kernels.hpp"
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
// Its size and factors for a width × height image (nearest_source_index
// maps its pixels), for a copy gathered from bands of rows.
struct NearestReduction {
  uint32_t width = 0, height = 0;
  float sx = 1.0f, sy = 1.0f;
};
NearestReduction reduction_to_1024(uint32_t width, uint32_t height);

}  // namespace zv::working_rgb
