/*
 * Formats the padded counter text and posts progress items under one fixed stage name, raising a
 * total of 0 to 1.
 */
#include "eye_detection/eye_progress.hpp"

#include <algorithm>

#include "bridge/progress.hpp"

namespace zv::eye_detection {

std::string format_progress_counter(uint64_t current, uint64_t total) {
  const size_t digits = std::to_string(std::max<uint64_t>(total, 1)).size();
  // Pads but never cuts: a current longer than the total stays whole, so 120 of 3 gives "120/3".
  const auto pad = [digits](uint64_t v) {
    std::string s = std::to_string(v);
    return s.size() < digits ? std::string(digits - s.size(), ' ') + s : s;
  };
  return pad(current) + "/" + pad(total);
}

void post_eye_progress(const bridge::StreamSink& sink, double fraction, uint64_t current, uint64_t total,
                       std::string_view message) {
  bridge::ProgressSink<bridge::ClusterProgress>(sink).post({"eye_detection", current, std::max<uint64_t>(total, 1),
                                                            progress::clamp_fraction(fraction), std::string(message)});
}

}  // namespace zv::eye_detection
