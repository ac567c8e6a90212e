/*
 * Decides what follows each attempt of run_with_ep_fallback: return the error, or pin the model to
 * the CPU, rebuild its session and allow one more attempt. FallbackState carries the decision from
 * one attempt to the next, while the provider policy and the reload locks are shared by all runs.
 * The caller must have released the session slot before on_failure.
 */
#include "common/inference/guarded_run.hpp"

#include <map>

#include "common/inference/ai_engine_error.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"
#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "common/system/system_flags.hpp"

namespace zv::model_registry {
namespace {

// One lock per model id, created on demand and never removed; `mu` guards only the map.
struct ReloadLocks {
  PoisonMutex mu;
  std::map<std::string, std::shared_ptr<PoisonMutex>, std::less<>> locks;
};

ReloadLocks& reload_locks() {
  static ReloadLocks r;
  return r;
}

}  // namespace

// The shared pointer lets the caller lock the model's mutex after the map's is released, so a slow
// reload of one model does not hold up lookups for others.
std::shared_ptr<PoisonMutex> ep_reload_lock(std::string_view model_id) {
  auto& r = reload_locks();
  auto lock = r.mu.lock();
  if (r.mu.poisoned()) log::warn(kLogTarget, "[onnx] EP_RELOAD_LOCKS 锁已中毒，恢复后继续");
  auto it = r.locks.find(model_id);
  if (it == r.locks.end()) it = r.locks.emplace(std::string(model_id), std::make_shared<PoisonMutex>()).first;
  return it->second;
}

namespace detail {

// Taken once per run, before the first attempt; on_failure asks the policy again because a pin may
// have come in between.
FallbackState start_state(std::string_view model_id) {
  FallbackState s;
  s.gpu_path = system::onnx_gpu_enabled() && !onnx_ep_policy::is_sticky_cpu(model_id);
  return s;
}

std::optional<Error> refused_while_stopping() {
  if (!system::engine_stopping()) return std::nullopt;
  return make_error(std::string(kEngineStoppingText));
}

Error caught_fault(std::exception_ptr fault) {
  return make_error("推理 panic: " + system::panic_payload_text(fault));
}

// failed_ep is set before the rebuild and retried only after it, so both together mean that the
// CPU attempt is the one that succeeded.
void on_success(std::string_view model_id, const FallbackState& state) {
  if (state.failed_ep && state.retried) onnx_infer_telemetry::report_cpu_recovered(model_id, *state.failed_ep);
}

// The order of the checks matters: a failed retry is recognised before the CPU check, which would
// otherwise report it as a plain CPU failure without the mark of a fallback.
std::optional<Error> on_failure(std::string_view model_id, FallbackState& state, const Error& error) {
  using ai_engine_error::inference_failed;
  if (!state.gpu_path) return inference_failed(model_id, error, true, false);
  const EpKind at_failure = onnx_ep_policy::preferred_ep(model_id);
  if (state.retried) return inference_failed(model_id, error, true, true);
  if (at_failure == EpKind::Cpu) return inference_failed(model_id, error, true, false);
  // Such a failure leaves the model on its GPU provider: it returns before any report, pin or
  // rebuild.
  if (ai_engine_error::is_input_or_resource_failure(error.message)) {
    return inference_failed(model_id, error, at_failure == EpKind::Cpu, false);
  }
  const std::string before(ep_name(onnx_ep_policy::preferred_ep(model_id)));

  auto reload = ep_reload_lock(model_id);
  auto reload_guard = reload->lock_or_throw();
  const std::string failed_name = at_failure == EpKind::CoreMl ? "CoreML" : "DirectML";
  state.failed_ep = failed_name;
  onnx_infer_telemetry::report_gpu_failure(model_id, failed_name, error.message);
  // Asked again under the lock, since another run may have pinned the model during the wait. This
  // step then returns its error without a second rebuild.
  if (onnx_ep_policy::preferred_ep(model_id) == EpKind::Cpu ||
      !onnx_ep_policy::mark_sticky_after_failure(model_id, at_failure)) {
    return inference_failed(model_id, error, at_failure == EpKind::Cpu, false);
  }
  log::warn(kLogTarget, "[onnx] " + std::string(model_id) + " " + before + " 推理失败，改用 " +
                         std::string(ep_name(onnx_ep_policy::preferred_ep(model_id))) + " 重载会话: " + error.message);
  // Must follow the pin, because the rebuild uses the provider the policy prefers now. If it
  // fails, its error replaces the inference error and the pin stays.
  if (Status rebuilt = rebuild_session(model_id); !rebuilt.ok()) return rebuilt.error();
  // Ends the loop in run_with_ep_fallback at the next failure, so a step runs at most twice.
  state.retried = true;
  return std::nullopt;
}

}  // namespace detail
}  // namespace zv::model_registry
