/*
 * Logs GPU inference failures and CPU recoveries and queues them as reports until someone drains
 * them. The queue is process-wide, guarded by one lock and bounded, so undrained reports cannot
 * pile up.
 */
#include "common/inference/onnx_infer_telemetry.hpp"

#include <deque>

#include "common/inference/error_text.hpp"
#include "common/inference/poison_mutex.hpp"
#include "common/log/log.hpp"

namespace zv::onnx_infer_telemetry {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::onnx_infer_telemetry";

struct Queue {
  PoisonMutex mu;
  std::deque<OnnxGpuInferFailReport> reports;
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

void push_report(OnnxGpuInferFailReport report) {
  auto& q = queue();
  auto lock = q.mu.lock_or_throw();
  // At the limit the oldest report is dropped, so the newest kMaxReports remain.
  if (q.reports.size() >= kMaxReports) q.reports.pop_front();
  q.reports.push_back(std::move(report));
}

void report_gpu_failure(std::string_view model_id, std::string_view ep_name, std::string_view detail) {
  // The shortened text serves both the log line and the queued report; it is moved into the report
  // last, after the log has used it.
  std::string cut = error_text::truncate_chars(detail, kDetailLimit);
  log::warn(kTarget, "[onnx_gpu_infer_fail] ep=" + std::string(ep_name) + " model=" + std::string(model_id) +
                         " phase=fail detail=" + cut);
  push_report({std::string(model_id), std::string(ep_name), "fail", std::move(cut)});
}

void report_cpu_recovered(std::string_view model_id, std::string_view ep_name) {
  log::info(kTarget, "[onnx_gpu_infer_fail] ep=" + std::string(ep_name) + " model=" + std::string(model_id) +
                         " phase=cpu_recovered");
  push_report({std::string(model_id), std::string(ep_name), "cpu_recovered", ""});
}

// Moves the reports out oldest first and empties the queue under the same lock, so each report is
// handed out once.
std::vector<OnnxGpuInferFailReport> drain_reports() {
  auto& q = queue();
  auto lock = q.mu.lock_or_throw();
  std::vector<OnnxGpuInferFailReport> out(std::make_move_iterator(q.reports.begin()),
                                          std::make_move_iterator(q.reports.end()));
  q.reports.clear();
  return out;
}

}  // namespace zv::onnx_infer_telemetry
