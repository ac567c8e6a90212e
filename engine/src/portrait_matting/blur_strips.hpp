#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zv::portrait_matting {

// Columns a blur strip covers at least: fewer strips than that only add
// border reads.
inline constexpr size_t kStripColumns = 512;

// The column strips the foreground estimate's blurs are cut into. The cut
// depends on the width alone, never on the threads, because a strip's
// window sums start at its own left edge and so fix the last bits.
inline size_t blur_strip_count(uint32_t width) { return std::max<size_t>(1, std::min<size_t>(width / kStripColumns, 64)); }

// First column of strip s (s = strips gives the width).
inline uint32_t blur_strip_start(uint32_t width, size_t strips, size_t s) { return uint32_t(width * s / strips); }

}  // namespace zv::portrait_matting
