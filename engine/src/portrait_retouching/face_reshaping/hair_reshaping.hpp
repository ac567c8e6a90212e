#pragma once

// Hair volume and hairline of one face as a displacement field: push points
// on the hair outline for the crown and the two sides, and a smooth band
// between the brows and the crown that moves the hairline.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::hair_reshaping {

// None when no value reaches 0.001 in magnitude, the landmarks are not 106,
// both parsings are absent, the hair source (the hair parsing, else the
// face parsing) lacks class 17, or neither part finds anything to move.
std::optional<face_slimming::FaceDisplacementField> hair_reshaping_field(
    std::uint32_t width, std::uint32_t height, std::span<const bridge::F32Pair> landmarks,
    const bridge::FaceParsingData* face_parsing, const bridge::FaceParsingData* hair_parsing,
    float hairCrownAdjust, float hairVolumeLeft, float hairVolumeRight, float hairlineAdjust);

// 1 − the softened brows, eyes and nose of the face parsing over a ROI
// (width × height of the ROI, row-major), or none when the parsing has none
// of those classes above 0.1.
std::optional<std::vector<float>> feature_protect_weight(const bridge::FaceParsingData& face_parsing,
                                                         std::uint32_t image_width, std::uint32_t image_height,
                                                         std::int32_t roi_left, std::int32_t roi_top,
                                                         std::uint32_t roi_width, std::uint32_t roi_height);

}  // namespace zv::hair_reshaping
