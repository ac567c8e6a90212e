#pragma once

// 8-bit RGB photos feed float models without a float copy of the whole
// photo: regions are resampled or converted straight into RGBA floats.

#include <cstdint>
#include <optional>

#include "common/image/decoded_image.hpp"
#include "common/image/resample.hpp"
#include "common/result.hpp"
#include "face_cluster/face_align.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::image_rgb8_f32 {

using image_utils::ResizeFilter;

// Values byte / 255, alpha 1; a source with a zero side gives an all-zero
// image (alpha 0 included); the same size only converts.
Rgba32fImage resize_rgb8_to_rgba32f(const Rgb8Image& source, uint32_t width, uint32_t height, ResizeFilter filter);

// The rectangle (x, y, width, height) converted pixel by pixel; it must lie
// inside the source.
Rgba32fImage convert_region(const Rgb8Image& source, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// The 112 x 112 chip of one face, the same as recognition::make_face_chip on
// the photo's float copy, converting only the region the alignment reads.
Result<Rgba32fImage> face_chip_f32(const Rgb8Image& photo, const FaceBox& box,
                                   const std::optional<face_align::FivePoints>& landmarks);

}  // namespace zv::face_cluster::image_rgb8_f32
