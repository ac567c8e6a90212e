#pragma once

// Shared builders of engine error texts, so one failure reads the same in
// every module. Context wrappers keep the wrapped failure as their cause.

#include <cstdint>
#include <string_view>
#include <system_error>

#include "common/result.hpp"

namespace zv::errors {
Error io_error_with_context(std::string_view context, const std::error_code& io);
Error image_error_with_context(std::string_view context, std::string_view codec_error);
Error utf8_error_with_context(std::string_view context, std::string_view utf8_error);
}  // namespace zv::errors

namespace zv::model_registry {
Error session_slot_missing_error(std::string_view model_id);   // "模型会话槽不存在: "
Error model_source_missing_error(std::string_view model_id);   // "模型来源未登记: "
Error ocr_lite_memory_init_error(std::string_view cause);      // "OCR init_models_from_memory: "
Error ocr_lite_init_error(std::string_view cause);             // "OCR init_models: "
}  // namespace zv::model_registry

namespace zv::system {
Error gpu_init_thread_error(const std::error_code& io);
}  // namespace zv::system

namespace zv::optimal_group_photo {
// Rejection of an AI-inpaint selection: sides rounded up to multiples of 16
// (at least 16); "OGP_AI_SIZE:selection_too_small" up to an aspect of 3,
// else "OGP_AI_SIZE:selection_aspect:" and the aspect with one decimal.
Error ai_selection_size_error(uint32_t width, uint32_t height);
}  // namespace zv::optimal_group_photo
