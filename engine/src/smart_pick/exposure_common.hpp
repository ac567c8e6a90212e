#pragma once

// Clipped flat areas: pixels at the clipping level whose 5 × 5
// neighbourhood is flat, counted only in connected regions of a minimum
// size. Shared by the 8-bit and the RAW form of the exposure test.

#include <cstdint>
#include <vector>

namespace zv::smart_pick::exposure_common {

// Limits of one sensitivity (0 or below weak, 1 standard, 2 or above strong).
struct ExposureLimits {
  float under_luma;     // 8-bit: luma at most
  float over_luma;      // 8-bit: luma at least
  float std_limit;      // 8-bit: local std below
  float raw_max_clip;   // RAW under: largest channel at most
  float raw_min_clip;   // RAW over: smallest channel at least
  float raw_std_limit;  // RAW: local std of the luminance below
  float min_region_fraction;
  float over_flag;   // clipped fraction needed for the over flag
  float under_flag;  // and for the under flag
};

const ExposureLimits& exposure_limits(int32_t sensitivity);

// round(n × fraction), at least 180, at most n − 1 (1 when n is 1).
uint64_t min_region_size(uint64_t pixel_count, float fraction);

// Population standard deviation of each pixel's 5 × 5 neighbourhood, edges
// repeated.
std::vector<float> local_std_5x5(const std::vector<float>& values, uint32_t width, uint32_t height);

// Share of the plane covered by 8-connected set regions of at least
// min_region pixels.
float large_region_fraction(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height, uint64_t min_region);

// 8-bit luma forms; 0 when the plane sizes disagree.
float overexposed_fraction(const std::vector<float>& luma, const std::vector<float>& std, uint32_t width,
                           uint32_t height, int32_t sensitivity);
float underexposed_fraction(const std::vector<float>& luma, const std::vector<float>& std, uint32_t width,
                            uint32_t height, int32_t sensitivity);

}  // namespace zv::smart_pick::exposure_common
