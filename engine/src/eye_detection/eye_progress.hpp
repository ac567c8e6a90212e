#pragma once

// Progress of the eye-state operations: "eye_detection" items with a
// counter text whose width follows the total.

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/stream_sink.hpp"

namespace zv::eye_detection {

// current and total right-aligned to the digit count of max(total, 1):
// 3 of 120 is "  3/120".
std::string format_progress_counter(uint64_t current, uint64_t total);

// One ClusterProgress (stage "eye_detection", total at least 1, fraction
// clamped); a refused post is dropped.
void post_eye_progress(const bridge::StreamSink& sink, double fraction, uint64_t current, uint64_t total,
                       std::string_view message);

}  // namespace zv::eye_detection
