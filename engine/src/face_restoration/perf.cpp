/*
 * Builds the restoration's timing and provider lines and sends them to one log target, keeping no
 * state between calls. Provider names are asked of the policy at the moment of logging, so they
 * show its current choice and not what an earlier run used.
 */
#include "face_restoration/perf.hpp"

#include "common/inference/ep_kind.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/log/log.hpp"

namespace zv::face_restoration {

std::string fr_perf_summary_line(const std::string& label, const std::vector<FaceStageTime>& entries, uint64_t total) {
  std::string joined;
  for (const FaceStageTime& e : entries) {
    // The blank goes in only once something stands before it, so one entry gives "a=1ms" and two
    // give "a=1ms b=2ms".
    if (!joined.empty()) joined += ' ';
    joined += e.name + "=" + std::to_string(e.value) + "ms";
  }
  return "[fr_perf] ===== 汇总 " + label + " total=" + std::to_string(total) + "ms | " + joined + " =====";
}

void log_fr_perf_summary(const std::string& label, const std::vector<FaceStageTime>& entries, uint64_t total) {
  ZV_LOG_INFO(kPerfLogTarget, fr_perf_summary_line(label, entries, total));
}

std::string preferred_ep_name(const char* model_id) { return std::string(ep_name(onnx_ep_policy::preferred_ep(model_id))); }

void log_face_restoration_eps(bool use_parse) {
  for (const char* id : {"face_restoration", "face_detection", "face_parsing"}) {
    // The string_view makes this a comparison of text; two const char pointers would compare
    // addresses.
    if (!use_parse && std::string_view(id) == "face_parsing") continue;
    const char* suffix = onnx_ep_policy::is_sticky_cpu(id) ? " sticky_cpu" : "";
    ZV_LOG_INFO(kPerfLogTarget, "[fr_perf] onnx_ep model=" + std::string(id) + " ep=" + preferred_ep_name(id) + suffix);
  }
}

}  // namespace zv::face_restoration
