#pragma once

// Face chips: the 112 x 112 RGBA float cut of one face, aligned to the
// five-point template when the key points are known, else the stretched box,
// and the recognition tensor made from it.

#include <cstdint>
#include <optional>
#include <string>

#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "face_cluster/face_align.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster {

namespace face_chip {

inline constexpr uint32_t kChipSide = 112;
inline constexpr const char* kDegenerateText = "人脸关键点退化，无法对齐";

Error size_error(uint32_t width, uint32_t height);  // "图片尺寸非法: WxH"

struct CropRect {
  uint32_t x = 0, y = 0, width = 1, height = 1;
};
// The box shifted into the photo (never cut at its far side), at least one
// pixel; the photo must not be empty.
CropRect box_crop(const FaceBox& box, uint32_t photo_width, uint32_t photo_height);

// Chip pixel -> photo pixel; fails when the key points admit no alignment.
Result<face_align::Similarity> chip_transform(const face_align::FivePoints& landmarks);

// Nearest-pixel warp through `chip_to_photo`; `source` holds the photo from
// (origin_x, origin_y) on; pixels that land outside it stay all zero.
Rgba32fImage warp_chip(const Rgba32fImage& source, const face_align::Similarity& chip_to_photo, double origin_x,
                       double origin_y);

}  // namespace face_chip

namespace recognition {

Result<Rgba32fImage> make_face_chip(const Rgba32fImage& photo, const FaceBox& box,
                                    const std::optional<face_align::FivePoints>& landmarks);

// [1, 3, H, W], planar R, G, B, (v - 0.5) x 2; alpha dropped.
FloatTensor chips_to_batch(const Rgba32fImage& chip);

}  // namespace recognition

}  // namespace zv::face_cluster
