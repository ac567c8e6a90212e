/*
 * Decides which execution provider a model uses, from the GPU switch, a fixed list of CPU-only
 * models and two process-wide sets of pinned ids. After a failed load the caller marks the failed
 * provider, which changes what preferred_ep answers next time. Clearing the pins on release
 * restores the normal order.
 */
#include "common/inference/onnx_ep_policy.hpp"

#include <algorithm>
#include <set>

#include "common/inference/poison_mutex.hpp"
#include "common/log/log.hpp"
#include "common/system/system_flags.hpp"

namespace zv::onnx_ep_policy {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::onnx_ep_policy";

struct StickySet {
  PoisonMutex mu;
  // std::less<> allows lookups by string_view without building a string.
  std::set<std::string, std::less<>> ids;
};

StickySet& sticky_cpu() {
  static StickySet s;
  return s;
}
StickySet& sticky_directml() {
  static StickySet s;
  return s;
}

bool contains(StickySet& s, std::string_view id) {
  auto lock = s.mu.lock_or_throw();
  return s.ids.find(id) != s.ids.end();
}

}  // namespace

bool is_cpu_only_model(std::string_view model_id) { return model_id == "lama_inpaint" || model_id == "skin_seg"; }

bool is_sticky_cpu(std::string_view model_id) { return contains(sticky_cpu(), model_id); }
bool is_sticky_directml(std::string_view model_id) { return contains(sticky_directml(), model_id); }

std::vector<EpKind> ep_order(std::string_view model_id) {
  if (!is_cpu_only_model(model_id) && system::onnx_gpu_enabled() && !is_sticky_cpu(model_id)) {
    return {EpKind::DirectMl, EpKind::Cpu};
  }
  return {EpKind::Cpu};
}

// Anything that rules out the GPU is tested first, so a CPU pin wins over a DirectML pin.
EpKind preferred_ep(std::string_view model_id) {
  if (is_sticky_cpu(model_id) || !system::onnx_gpu_enabled() || is_cpu_only_model(model_id)) return EpKind::Cpu;
  if (is_sticky_directml(model_id)) return EpKind::DirectMl;
  for (EpKind ep : ep_order(model_id)) {
    if (ep != EpKind::Cpu) return ep;
  }
  return EpKind::Cpu;
}

std::optional<EpKind> mark_sticky_after_failure(std::string_view model_id, EpKind failed) {
  // Computed before any lock is taken here, because ep_order itself locks the CPU set through
  // is_sticky_cpu.
  const auto order = ep_order(model_id);
  const auto it = std::find(order.begin(), order.end(), failed);
  // With the order DirectML, CPU, a failed DirectML gives CPU. A failed CPU is last, and for a
  // model already pinned to the CPU DirectML is absent; both give nothing.
  if (it == order.end() || it + 1 == order.end()) return std::nullopt;
  const EpKind next = *(it + 1);
  if (next == EpKind::Cpu) {
    auto& s = sticky_cpu();
    auto lock = s.mu.lock_or_throw();
    s.ids.emplace(model_id);
    log::info(kTarget, "[onnx] " + std::string(model_id) + " 已标记为粘性 CPU");
  } else if (next == EpKind::DirectMl) {
    auto& s = sticky_directml();
    auto lock = s.mu.lock_or_throw();
    s.ids.emplace(model_id);
    log::info(kTarget, "[onnx] " + std::string(model_id) + " 已标记为粘性 DirectML");
  }
  return next;
}

void clear_sticky(const std::vector<std::string>& model_ids) {
  auto& cpu = sticky_cpu();
  auto& dml = sticky_directml();
  // The only place that holds both locks at once; the other functions take one at a time. Unknown
  // ids are ignored by erase.
  auto cpu_lock = cpu.mu.lock_or_throw();
  auto dml_lock = dml.mu.lock_or_throw();
  for (const auto& id : model_ids) {
    cpu.ids.erase(id);
    dml.ids.erase(id);
  }
}

}  // namespace zv::onnx_ep_policy
