/*
 * Fills 512 × 512 RGB crops by inverse mapping: a matrix carries each output pixel centre to a
 * position in the input image, which is sampled bilinearly there. The two drivers check the
 * images, prepare the output and hand row ranges to parallel_rows. Each kernel call writes only
 * the rows of its range and only reads the other images, so bands share nothing they change.
 */
#include "optimal_group_photo/fast_fusion/row_warps.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "optimal_group_photo/fast_fusion/bilinear_sampler.hpp"

namespace zv::optimal_group_photo::fast_fusion {

void warp_blend_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const Plane512& mask,
                     const Rgb8Image& destination, const std::optional<Mat3>& to_donor, const Rgb8Image& donor) {
  if (!to_donor) return;
  const Mat3& m = *to_donor;
  for (std::size_t y = row_begin; y < row_end; ++y) {
    const float cy = float(y) + 0.5f;
    for (uint32_t x = 0; x < kFrameSide; ++x) {
      const float a = mask.at(x, uint32_t(y));
      const std::size_t o = (y * kFrameSide + x) * 3;
      const uint8_t* d = destination.data.data() + o;
      // Written as a negation so that a NaN mask value also takes the copy branch.
      if (!(a > 0.001f)) {
        std::copy(d, d + 3, out.data.begin() + std::ptrdiff_t(o));
        continue;
      }
      const float cx = float(x) + 0.5f;
      // Only the first two matrix rows are used, with no division by W, so the transform has to be
      // affine.
      const auto s = sample_bilinear_rgb(donor, m[0] * cx + m[1] * cy + m[2], m[3] * cx + m[4] * cy + m[5]);
      for (int c = 0; c < 3; ++c) {
        const float sv = s ? float((*s)[c]) : float(d[c]);
        // The clamp must precede the cast, since a mask above 1 extrapolates: sample 200 over 100
        // with a = 2 gives 300, stored as 255.
        out.data[o + c] = uint8_t(std::clamp(std::round(sv * a + float(d[c]) * (1 - a)), 0.0f, 255.0f));
      }
    }
  }
}

void perspective_warp_rows(Rgb8Image& out, std::size_t row_begin, std::size_t row_end, const Mat3& m,
                           const Rgb8Image& source, uint32_t origin_x, uint32_t origin_y) {
  // Subtracted from the mapped position: picture x = 500 with origin_x = 470 reads window column
  // 30.
  const float ox = float(origin_x), oy = float(origin_y);
  for (std::size_t y = row_begin; y < row_end; ++y) {
    const float cy = float(y) + 0.5f;
    for (uint32_t x = 0; x < kFrameSide; ++x) {
      const float cx = float(x) + 0.5f;
      float sx = m[0] * cx + m[1] * cy + m[2], sy = m[3] * cx + m[4] * cy + m[5];
      const float w = m[6] * cx + m[7] * cy + m[8];
      if (std::fabs(w) > 1e-8f) {
        sx /= w;
        sy /= w;
      }
      // After the division, so a window samples what the whole picture would.
      sample_bilinear_rgb_into(source, sx - ox, sy - oy, out.data.data() + (y * kFrameSide + x) * 3);
    }
  }
}

Result<Rgb8Image> warp_blend_512(const Rgb8Image& destination, const Plane512& mask,
                                 const std::optional<Mat3>& to_donor, const Rgb8Image& donor) {
  if (destination.width != kFrameSide || destination.height != kFrameSide || !destination.consistent() ||
      !donor.consistent())
    return make_error("眼部换脸：目标图需为 512×512", "internal");
  // The copy supplies the result when there is no transform, as the kernel then returns without
  // writing.
  Rgb8Image out = destination;
  parallel_rows(kFrameSide, [&](std::size_t b, std::size_t e) {
    warp_blend_rows(out, b, e, mask, destination, to_donor, donor);
  });
  return out;
}

Result<Rgb8Image> perspective_warp_512(const Mat3& to_source, const Rgb8Image& source, uint32_t origin_x,
                                       uint32_t origin_y) {
  if (!source.consistent()) return make_error("透视裁剪：源图尺寸不符", "internal");
  // The zero fill is what remains wherever the kernel finds no sample.
  Rgb8Image out{kFrameSide, kFrameSide, std::vector<uint8_t>(kPlaneSize * 3, 0)};
  parallel_rows(kFrameSide, [&](std::size_t b, std::size_t e) {
    perspective_warp_rows(out, b, e, to_source, source, origin_x, origin_y);
  });
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion
