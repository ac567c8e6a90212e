#pragma once

// Numbers as the face-clustering log lines print them.

#include <chrono>
#include <cstdio>
#include <string>

namespace zv::face_cluster::log_numbers {

// Two decimals: "0.55", "12.30".
inline std::string two(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Four decimals: "0.5000", "-0.2000".
inline std::string four(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// Seconds since `t`.
inline double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace zv::face_cluster::log_numbers
