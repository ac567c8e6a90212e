#pragma once

// Reports of inferences that failed on a GPU provider (and of the CPU retry
// that recovered), queued for the application's usage events.

#include <string>
#include <string_view>
#include <vector>

namespace zv::onnx_infer_telemetry {

inline constexpr size_t kMaxReports = 64;
inline constexpr size_t kDetailLimit = 500;

struct OnnxGpuInferFailReport {
  std::string model_id;
  std::string ep;     // "DirectML" or "CoreML"
  std::string phase;  // "fail" or "cpu_recovered"
  std::string error_detail;
  bool operator==(const OnnxGpuInferFailReport&) const = default;
};

void report_gpu_failure(std::string_view model_id, std::string_view ep_name, std::string_view detail);
void report_cpu_recovered(std::string_view model_id, std::string_view ep_name);
// Appends, dropping the oldest when the queue already holds 64.
void push_report(OnnxGpuInferFailReport report);
// Every queued report, oldest first; the queue is empty afterwards.
std::vector<OnnxGpuInferFailReport> drain_reports();

}  // namespace zv::onnx_infer_telemetry
