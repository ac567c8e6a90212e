#pragma once

// Median and 95th percentile of frame times: a shared machine's stalls move
// the mean.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zv::bench {

struct FrameFigures {
  double medianMs = 0;
  double p95Ms = 0;
};

inline FrameFigures figuresOf(std::vector<double> ms) {
  FrameFigures f;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.medianMs = ms[ms.size() / 2];
  f.p95Ms = ms[std::size_t(double(ms.size() - 1) * 0.95)];
  return f;
}

}  // namespace zv::bench
