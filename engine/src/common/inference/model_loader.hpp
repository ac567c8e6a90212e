#pragma once

// Loading a model id into the registry, from the embedded bundle entry of
// its relative key when the bundle holds it, from the file otherwise.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"

namespace zv {

namespace api {
// The bridge's load: trims the id and key, loads, trims the working set on
// success, and turns any untagged failure into AI_ENGINE_MODEL_LOAD_FAILED.
Status load_model(std::string_view model_id, std::string_view model_path, std::string_view relative_key);
}  // namespace api

namespace model_registry {

Status load_model(std::string_view model_id, std::string_view model_path, std::string_view relative_key);

// The bundle entry of `relative_key` when it yields bytes, else the file.
Result<std::unique_ptr<OnnxSession>> build_session_from_source(std::string_view model_id, std::string_view model_path,
                                                               std::string_view relative_key);
// One network of `live_portrait`: bundle entry "live_portrait/<file>", else
// folder/file.
Result<std::unique_ptr<OnnxSession>> load_live_portrait_part(const std::filesystem::path& folder,
                                                             std::string_view file);

}  // namespace model_registry
}  // namespace zv
