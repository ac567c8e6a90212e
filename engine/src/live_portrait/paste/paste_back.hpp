#pragma once

// A generated 512 face brought back into its photo: tensor to pixels, the
// warp of a 512-frame image into a paste region, and the masked blend over a
// copy of the photo. Region pixels are canvas pixels at integer coordinates
// (no half-pixel offset); the warp matrix (m00, m01, m02, m10, m11, m12)
// maps canvas pixels into the source's frame (a crop's to_crop).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "live_portrait/paste/face_mask.hpp"

namespace zv::live_portrait {

using WarpRows = std::array<float, 6>;
using Rgb8Pixel = std::array<uint8_t, 3>;

// Pixel (255 above 1, else max(v, 0) × 255 rounded; NaN as 0) of the first
// batch's first three channels of an N × C × H × W tensor. Error (internal)
// for another rank, N or C too small, or data shorter than the shape.
Result<Rgb8Image> tensor_to_rgb8(const FloatTensor& tensor);

// Bilinear sample with pixels at integer coordinates; none outside
// [0, width − 1] × [0, height − 1], for a zero side or a NaN position.
std::optional<Rgb8Pixel> sample_bilinear(const Rgb8Image& image, float x, float y);

// The region (x, y, w, h) of a canvas sampled from a 512-frame source of any
// size (scaled by width / 512, height / 512); black where no sample.
// Error (internal) for an inconsistent source. A zero side gives an empty
// image.
Result<Rgb8Image> warp_to_roi(const Rgb8Image& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                              const WarpRows& matrix);

// As warp_to_roi without scaling; coverage[i × w + j] is 1 where the face
// had a sample, 0 (and the pixel black) where not. Error (internal) unless
// coverage holds exactly w × h values and the face is consistent.
Result<Rgb8Image> warp_large_face_to_paste_roi(const Rgb8Image& face, uint32_t x, uint32_t y, uint32_t w,
                                               uint32_t h, const WarpRows& matrix, std::span<float> coverage);

// A copy of the canvas with the face warped in, sharpened by `sharpen`
// (clamped to 0..1, not finite as 0) under the mask, and blended by
// mask × coverage. A region past the canvas returns the unchanged copy.
// Errors (internal): the mask does not cover w × h, an inconsistent image.
Result<Rgb8Image> paste_face_back(const Rgb8Image& face, const Rgb8Image& canvas, const WarpRows& matrix,
                                  const FaceMaskView& mask, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  float sharpen);

// The same paste as the region (x, y, w, h) alone, without copying the
// canvas. Errors: those above, and (internal) a region past the canvas.
Result<Rgb8Image> paste_face_region(const Rgb8Image& face, const Rgb8Image& canvas, const WarpRows& matrix,
                                    const FaceMaskView& mask, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                    float sharpen);

// A generated face with what its paste_face_region takes beside the canvas:
// kept in place of the pasted region until the region is laid (the face is
// 0.75 MiB, its region at 24 MP several times that).
struct FacePaste {
  Rgb8Image face;
  WarpRows rows{};
  uint32_t x = 0, y = 0, w = 0, h = 0;
  float sharpen = 0.0f;
};

// paste_face_region of `paste` over the region's own pixels: `under` points
// at the region's top-left canvas pixel, `under_stride` pixels a row (at
// least w), and must hold h rows; the caller vouches that they are the
// canvas's. The same bytes as paste_face_region over that canvas.
// Errors: those of paste_face_region, and (internal) no pixels or a row
// shorter than the region.
Result<Rgb8Image> paste_face_over(const FacePaste& paste, const FaceMaskView& mask, const uint8_t* under,
                                  std::size_t under_stride);

}  // namespace zv::live_portrait
