#pragma once

// Every model step runs through `run_with_ep_fallback`: it locks the model's
// slot for the step, catches faults inside it, and when a GPU run fails in a
// way the CPU may cure, pins the model to the CPU, rebuilds its sessions in
// place from where the model was loaded and runs the step once more.
//
//   auto out = model_registry::run_with_ep_fallback("face_detection", *handle.slot,
//       [&](OnnxSession& s) { return s.run_f32(inputs); });

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/inference/ep_kind.hpp"
#include "common/inference/poison_mutex.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::model_registry {

// What a model step returns once the application has shut down.
inline constexpr std::string_view kEngineStoppingText = "程序正在退出，推理已取消";

// The lock held while `model_id` moves to another provider.
std::shared_ptr<PoisonMutex> ep_reload_lock(std::string_view model_id);
// Rebuilds the model's session(s) on the provider the policy now prefers.
Status rebuild_session(std::string_view model_id);

namespace detail {

struct FallbackState {
  bool gpu_path = false;
  bool retried = false;
  std::optional<std::string> failed_ep;
};

FallbackState start_state(std::string_view model_id);
// The refusal of a step that would start after the application shut down.
std::optional<Error> refused_while_stopping();
Error caught_fault(std::exception_ptr fault);
void on_success(std::string_view model_id, const FallbackState& state);
// Either retry (nothing returned) or the error for the caller.
std::optional<Error> on_failure(std::string_view model_id, FallbackState& state, const Error& error);

}  // namespace detail

// `step(OnnxSession&)` returns a Result; it may be called twice.
template <typename Step>
auto run_with_ep_fallback(std::string_view model_id, SessionSlot& slot, Step&& step)
    -> decltype(step(std::declval<OnnxSession&>())) {
  using R = decltype(step(std::declval<OnnxSession&>()));
  detail::FallbackState state = detail::start_state(model_id);
  for (;;) {
    if (auto refused = detail::refused_while_stopping()) return *refused;
    std::optional<R> result;
    std::optional<Error> error;
    {
      auto guard = slot.lock();
      try {
        R r = step(guard.session());
        if (r.ok()) {
          result.emplace(std::move(r));
        } else {
          error = r.error();
        }
      } catch (...) {
        error = detail::caught_fault(std::current_exception());
      }
    }  // the slot is free again before any failure handling
    if (result) {
      detail::on_success(model_id, state);
      return std::move(*result);
    }
    if (auto final_error = detail::on_failure(model_id, state, *error)) return *final_error;
  }
}

}  // namespace zv::model_registry
