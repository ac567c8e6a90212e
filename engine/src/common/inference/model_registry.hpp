#pragma once

// The process-wide registry of loaded models: handles by model id, the
// shared session slots of single-session models (swapped in place after a
// GPU failure) and where each model came from (to rebuild it).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/inference/model_handle.hpp"
#include "common/result.hpp"

namespace zv::model_registry {

inline constexpr std::string_view kLogTarget = "zorvik_ai_native::common::model_registry";

namespace source {
struct Single {
  std::string model_path, relative_key;
};
struct ChineseNer {
  std::string model_path, relative_key, tokenizer;  // tokenizer path or "bundle:<entry>"
};
struct LivePortrait {
  std::string folder;
};
struct Ocr {};
struct SuperResolution {
  std::string model_path, relative_key;
};
}  // namespace source
using ModelSource =
    std::variant<source::Single, source::ChineseNer, source::LivePortrait, source::Ocr, source::SuperResolution>;

// A new reference to the registered handle, or none.
std::optional<ModelHandle> get_model_handle(std::string_view model_id);
void register_model_handle(std::string_view model_id, ModelHandle handle);
void remove_model_handle(std::string_view model_id);
// The slot of a registered handle of the plain kind, or none.
SlotPtr plain_session_slot(std::string_view model_id);
// The slot of the `portrait_generator` handle when it has the plain kind.
SlotPtr portrait_generator_handle();

SlotPtr register_session_slot(std::string_view model_id, std::unique_ptr<OnnxSession> session);
SlotPtr session_slot(std::string_view model_id);
void remove_session_slot(std::string_view model_id);

void record_model_source(std::string_view model_id, ModelSource source);
std::optional<ModelSource> model_source(std::string_view model_id);
void remove_model_source(std::string_view model_id);

void register_single_model(std::string_view model_id, std::string_view model_path, std::string_view relative_key,
                           std::unique_ptr<OnnxSession> session);
// Its source, then its slot.
void forget_super_resolution();

}  // namespace zv::model_registry
