#pragma once

// The expression model set as the chain uses it, and the one guarded way
// every network of it runs. All networks share the model id, so a GPU fault
// of any one moves the whole set to the next provider.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/inference/guarded_run.hpp"
#include "common/inference/model_handle.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"

namespace zv::live_portrait {

inline constexpr std::string_view kLpModelId = "live_portrait";
inline constexpr const char* kLpLogTarget = "zorvik_ai_native::live_portrait";

// The loaded set, held for a whole edit or pass so a release meanwhile
// cannot drop its sessions.
struct LpModelSet {
  std::shared_ptr<LivePortraitModels> models;
  SessionSlot& appearance() const { return *models->parts[0]; }
  SessionSlot& motion() const { return *models->parts[1]; }
  SessionSlot& generator() const { return *models->parts[2]; }
  SessionSlot& stitching() const { return *models->parts[3]; }
  SessionSlot& eye() const { return *models->parts[4]; }
  SessionSlot& lip() const { return *models->parts[5]; }
  SessionSlot* landmark() const { return models->landmark.get(); }
};

// The registry's set, or `not_loaded_text` when none (or another kind) is
// registered under the id.
Result<LpModelSet> lp_model_set(std::string_view not_loaded_text);

// One guarded run of a network of the set: slot lock, fault guard, provider
// switch of the whole set with one retry.
template <typename Work>
auto infer_with_ep_fallback(SessionSlot& slot, Work&& work) {
  return model_registry::run_with_ep_fallback(kLpModelId, slot, std::forward<Work>(work));
}

using NamedInput = std::pair<std::string_view, const FloatTensor*>;

// Runs with every declared input bound by its name, whatever order the
// network declares them in. Error when a declared input is not given.
Result<std::vector<FloatTensor>> run_named(OnnxSession& session, const std::vector<NamedInput>& inputs);

// The error of a network output of the wrong size (a model output failure,
// which another provider would not cure).
Error output_size_error(std::string_view what, std::size_t expected, std::size_t actual);

}  // namespace zv::live_portrait
