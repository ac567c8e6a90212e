#pragma once

// Which execution provider a model's session is built on: DirectML first
// when the user switched GPU acceleration on, the CPU otherwise, with
// per-model pins that stick after a failure until the model is released.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/inference/ep_kind.hpp"

namespace zv::onnx_ep_policy {

bool is_cpu_only_model(std::string_view model_id);  // lama_inpaint, skin_seg
bool is_sticky_cpu(std::string_view model_id);
bool is_sticky_directml(std::string_view model_id);
std::vector<EpKind> ep_order(std::string_view model_id);
EpKind preferred_ep(std::string_view model_id);
// Pins the model to the provider after `failed` in its order and returns
// it; nothing when `failed` is absent or last (nothing changes then).
std::optional<EpKind> mark_sticky_after_failure(std::string_view model_id, EpKind failed);
void clear_sticky(const std::vector<std::string>& model_ids);

}  // namespace zv::onnx_ep_policy
