#pragma once

// Square regions around faces resampled to 1024 × 1024 for the per-face
// models, the square's place in the source kept so results map back as
// p × side / 1024 + (x, y); faces moved into a crop's coordinates; and 8-bit
// RGB widened to float RGBA. Pure functions; results belong to the caller.

#include <cstdint>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::image_utils {

inline constexpr uint32_t kRoiSide = 1024;

struct RoiCrop1024 {
  Rgb8Image image;  // always 1024 × 1024
  uint32_t x = 0, y = 0;
  uint32_t side = 0;  // in source pixels
};

// The side × side square at (x, y), shrunk to min(side, width − x,
// height − y) at the image's edge, resampled with a triangle filter to
// 1024 × 1024 in the input's layout. Error "ROI 裁剪参数无效": side 0, a corner
// outside the image, or pixel data shorter than the image.
Result<DecodedImage> crop_square_to_1024(const DecodedImage& image, uint32_t x, uint32_t y, uint32_t side);
Result<Rgb8Image> crop_square_to_1024_rgb8(const Rgb8Image& image, uint32_t x, uint32_t y, uint32_t side);

// A square of max(box side) + 2 · max(side / 2, 16), at least 48 and at most
// the image, centred on the box and slid back inside the image. Error
// "ROI 裁剪参数无效" for an image without width or height.
struct FaceSquare {
  uint32_t x = 0, y = 0, side = 0;
};
Result<FaceSquare> face_square(uint32_t width, uint32_t height, const bridge::FaceBox& box);
Result<RoiCrop1024> crop_face_square_1024(const DecodedImage& image, const bridge::FaceBox& box);
Result<RoiCrop1024> crop_face_square_1024(const Rgb8Image& image, const bridge::FaceBox& box);

// The square crop_face_square_1024 resamples from an RGB image, with the
// side it copies (cut at the image's edge), or that call's error: for
// callers that make only part of the tile.
struct FaceTileSquare {
  FaceSquare square;
  uint32_t copied_side = 0;
};
Result<FaceTileSquare> face_tile_square(const Rgb8Image& image, const bridge::FaceBox& box);

// The face in the coordinates of the crop at (x, y) with `side`: box and
// landmarks scaled by 1024 / side about the origin; parsing dropped.
bridge::FaceDetection map_face_to_roi_1024(const bridge::FaceDetection& face, uint32_t x, uint32_t y,
                                           uint32_t side);

// Each byte / 255, alpha 1.
DecodedImage rgb8_to_rgba32f(const Rgb8Image& image);

}  // namespace zv::image_utils
