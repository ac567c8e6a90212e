/*
 * Fetches the registered expression networks as one complete set and runs a single network with
 * its inputs matched by name. Callers take the set first, then call run_named inside a guarded
 * run.
 */
#include "live_portrait/chain/lp_session.hpp"

#include "common/inference/model_registry.hpp"

namespace zv::live_portrait {

Result<LpModelSet> lp_model_set(std::string_view not_loaded_text) {
  auto handle = model_registry::get_model_handle(kLpModelId);
  if (!handle || handle->kind != ModelKind::LivePortrait || !handle->live_portrait) {
    return make_error(std::string(not_loaded_text));
  }
  // One null part fails the whole set, which lets the LpModelSet accessors dereference their slots
  // unchecked; landmark may stay null.
  for (const auto& part : handle->live_portrait->parts) {
    if (!part) return make_error(std::string(not_loaded_text));
  }
  return LpModelSet{handle->live_portrait};
}

Result<std::vector<FloatTensor>> run_named(OnnxSession& session, const std::vector<NamedInput>& inputs) {
  std::vector<FloatTensor> ordered;
  ordered.reserve(session.input_names().size());
  for (const auto& name : session.input_names()) {
    const FloatTensor* found = nullptr;
    for (const auto& [n, t] : inputs) {
      // The scan has no break, so a name given twice binds its last tensor; a null tensor counts
      // as missing.
      if (n == name) found = t;
    }
    if (!found) return make_error("输入维度错误: 缺少输入 " + name);
    ordered.push_back(*found);
  }
  return session.run_f32(ordered);
}

Error output_size_error(std::string_view what, std::size_t expected, std::size_t actual) {
  return make_error("模型输出格式错误: " + std::string(what) + " 期望 " + std::to_string(expected) + " 个值，实得 " +
                    std::to_string(actual));
}

}  // namespace zv::live_portrait
