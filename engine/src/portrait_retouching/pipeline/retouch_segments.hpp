#pragma once

// The four pipeline segments and which retouch values belong to each. The
// block's wire order (bridge::PortraitRetouchParams) already groups them:
// five stage-A values, ten skin values, fifty-nine warp values, then the
// colour values; the ranges below read that one description of the order.

#include <cstddef>
#include <optional>
#include <string_view>

#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

enum class DirtySegment { A, Warp, Skin, Color };

std::string_view segment_name(DirtySegment segment);

// Number of values in the block (its wire fields).
inline constexpr std::size_t kRetouchValueCount = 166;

// The segment of the block's value at `index` (0-based wire position).
DirtySegment segment_of_value(std::size_t index);

// The earliest segment, in pipeline order, holding a value that differs
// between the two sets; none when they are equal. Floats compare as floats
// (NaN always differs), lists by length then element by element.
std::optional<DirtySegment> first_dirty_segment(const bridge::PortraitRetouchParams& before,
                                                const bridge::PortraitRetouchParams& after);

}  // namespace zv::pipeline
