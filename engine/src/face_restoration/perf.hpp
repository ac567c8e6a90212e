#pragma once

// The restoration's timing lines: whole milliseconds of a monotonic clock,
// the one-line summaries and the provider each model would run on.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::face_restoration {

inline constexpr const char* kRestorationLogTarget = "zorvik_ai_native::face_restoration::restoration";
inline constexpr const char* kPerfLogTarget = "zorvik_ai_native::face_restoration::perf";
inline constexpr const char* kServiceLogTarget = "zorvik_ai_native::face_restoration::service";

using FrClock = std::chrono::steady_clock;

// Milliseconds since `start`, truncated.
inline uint64_t fr_ms_since(FrClock::time_point start) {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(FrClock::now() - start).count());
}

// The shortest text that reads back as the same value (1.0 -> "1").
template <typename T>
std::string shortest_number(T v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

struct FaceStageTime {
  std::string name;
  uint64_t value = 0;
};

// "[fr_perf] ===== 汇总 {label} total={total}ms | a=1ms b=2ms =====".
std::string fr_perf_summary_line(const std::string& label, const std::vector<FaceStageTime>& entries, uint64_t total);
void log_fr_perf_summary(const std::string& label, const std::vector<FaceStageTime>& entries, uint64_t total);

// One "[fr_perf] onnx_ep model=… ep=…[ sticky_cpu]" line per model the
// restoration uses (face_parsing only with use_parse).
void log_face_restoration_eps(bool use_parse);

// The provider name the policy now picks for `model_id`.
std::string preferred_ep_name(const char* model_id);

}  // namespace zv::face_restoration
