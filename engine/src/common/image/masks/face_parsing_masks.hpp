#pragma once

// Face-parsing class maps (512 × 512, one face) brought into image space:
// whole-image masks of one class, single values at image points, and the
// inverse of the map-to-image affine every lookup starts from. Lookups take
// the nearest map cell (halves away from zero) and give 0 off the map.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::models {

inline constexpr std::size_t kParsingMapSide = 512;

// Image → map coordinates, u = i00·x + i01·y + i02, v = i10·x + i11·y + i12.
struct ParsingInverse {
  float a00 = 0, a01 = 0, a02 = 0, a10 = 0, a11 = 0, a12 = 0;  // the stored affine
  float det = 0;
  float i00 = 0, i01 = 0, i02 = 0, i10 = 0, i11 = 0, i12 = 0;
};

// None when the affine does not hold exactly six values or |det| < 1e-6.
std::optional<ParsingInverse> parsing_inverse(std::span<const float> affine);

// The class map's floats when it is usable (512 × 512 with as many values);
// null when absent. A map of any other size reads as absent on every path,
// so no lookup can leave its buffer.
const float* parsing_plane(const bridge::FaceParsingData& parsing, std::uint64_t class_id);
bool has_class(const bridge::FaceParsingData& parsing, std::uint64_t class_id);

// Value of a 512 × 512 plane at map cell (round(u), round(v)), 0 off the map.
float sample_parsing_plane(const float* plane, float u, float v);

// Value of the plane at image point (x, y) through the stored affine's
// inverse, in the single-value rounding (1/det applied last).
float sample_at_image_point(const float* plane, const ParsingInverse& inv, float x, float y);

// The value of class `class_id` at image point (x, y), 0 when there is none.
float mask_value_at(const bridge::FaceParsingData& parsing, std::uint64_t class_id, float x, float y);

// A height × width mask of the class, rows on the data-parallel pool. None
// when the record lacks the class; all zeros when the affine is unusable.
std::optional<FloatMask> expand_mask_to_image(const bridge::FaceParsingData& parsing,
                                                     std::uint64_t class_id, std::uint32_t width,
                                                     std::uint32_t height);

// Inclusive image rectangle.
struct ImageRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The part of a width × height image outside which every class of the
// record reads 0: the map square's corners through the stored affine,
// widened by two pixels for rounding and clipped to the image. None when
// the affine is unusable (every class then reads 0) or the square misses
// the image.
std::optional<ImageRect> parsing_extent(const bridge::FaceParsingData& parsing, std::uint32_t width,
                                        std::uint32_t height);

// The same for the cells of `class_ids` that are not 0: outside it those
// classes read 0. None when none of them holds such a cell, the affine is
// unusable or the cells miss the image.
std::optional<ImageRect> class_extent(const bridge::FaceParsingData& parsing, std::span<const std::uint64_t> class_ids,
                                      std::uint32_t width, std::uint32_t height);

// The class over `rect` only (rows × columns of the rectangle), equal to
// expand_mask_to_image there. None when the record lacks the class or its
// affine is unusable.
std::optional<FloatMask> expand_mask_in_rect(const bridge::FaceParsingData& parsing, std::uint64_t class_id,
                                             const ImageRect& rect);

// The classes of `class_ids` present in the record, in request order.
std::vector<std::uint64_t> present_classes(const bridge::FaceParsingData& parsing,
                                           std::span<const std::uint64_t> class_ids);

// CPU rendering of a batch: one mask per present class; empty when none is
// present or the affine does not hold six values.
std::vector<std::pair<std::uint64_t, FloatMask>> expand_mask_batch_cpu(
    const bridge::FaceParsingData& parsing, std::span<const std::uint64_t> class_ids, std::uint32_t width,
    std::uint32_t height);

}  // namespace zv::models
