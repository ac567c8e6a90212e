#pragma once

#include <cstdio>
#include <string>

namespace zv::smart_pick {

inline constexpr const char* kAnalysisTarget = "zorvik_ai_native::smart_pick::analysis";
inline constexpr const char* kRawExposureTarget = "zorvik_ai_native::smart_pick::raw_exposure";

// A number with a fixed count of decimals, for the log lines.
inline std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace zv::smart_pick
