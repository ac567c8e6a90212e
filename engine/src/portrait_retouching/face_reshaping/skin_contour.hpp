#pragma once

// The parsing-derived aids of the face field: the outline of the skin mask
// between the eye line and the chin, and the features mask (brows, eyes,
// glasses) that keeps the contour pushes off the features.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming {

// Outline points of the skin (class 1, any shape) in the band around eye
// line and chin, or none with fewer than 11 points.
std::optional<std::vector<Vec2>> skin_contour_points(const FloatMask& skin, std::span<const Vec2> landmarks);

// 1 where any of classes 2 … 6 (at image size) is above 0.5; none when no
// class is there or no pixel is set.
std::optional<FloatMask> features_mask(const FaceParsingMasks& masks, std::uint32_t width, std::uint32_t height);

}  // namespace zv::face_slimming
