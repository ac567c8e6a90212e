#pragma once

// 8-bit RGB from a matrix-and-curves profile to sRGB without Little CMS's
// per-pixel pipeline (unpack, evaluate and pack through function pointers
// for every pixel): the input curves and the 3 × 3 matrix from the
// profile's colourants to sRGB's folded into one table of integer shares
// per input channel, summed per pixel, then one table for sRGB's encoding. Built only where it gives what Little CMS gives, within one
// 8-bit step, on a grid over the whole colour cube; anything else (tables,
// black-point scaling, odd curves) stays with Little CMS.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zv::icc_color {

// Whether the profile (cmsHPROFILE) is RGB and read through its colourants
// and curves rather than through tables.
bool is_matrix_shaper(void* profile);

class MatrixShaper8 {
 public:
  // The transform from `profile` (cmsHPROFILE, not closed here) to sRGB,
  // perceptual intent as the engine asks Little CMS; none when the profile
  // is not matrix-and-curves or the result strays by more than one step.
  static std::optional<MatrixShaper8> build(void* profile);

  // `width` pixels of `channels` bytes each (3, or 4 with the fourth kept),
  // converted in place.
  void apply(uint8_t* row, uint32_t width, uint32_t channels) const;

  // Steps in the encoding table: fine enough that its nearest entry is
  // within a tenth of an 8-bit step even on sRGB's steep dark slope.
  static constexpr uint32_t kEncodeSteps = 16384;

 private:
  // Fractional bits of an encoding-table index in the shares below.
  static constexpr int kShareBits = 6;
  // Per input channel and 8-bit code, its share of each output channel's
  // linear light (the curve, then the matrix's column), in steps of the
  // encoding table; the fourth of each four is padding.
  std::array<int32_t, 3 * 256 * 4> shares_{};
  std::vector<uint8_t> encode_;  // kEncodeSteps + 1 entries, linear light to 8-bit sRGB
};

}  // namespace zv::icc_color
