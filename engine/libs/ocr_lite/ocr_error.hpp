#pragma once

// Errors of the text-recognition library. The message is the kind's own
// text ("Ort error", "Session not initialized", ...); a runtime's message
// travels as its cause, so the bridge shows the chain. `code` names the kind.

#include <string_view>

#include "common/inference/error_text.hpp"
#include "common/result.hpp"

namespace zv::ocr_lite {

inline constexpr std::string_view kOrt = "Ort";
inline constexpr std::string_view kSessionNotInitialized = "SessionNotInitialized";
inline constexpr std::string_view kImageError = "ImageError";

inline Error ort_error(std::string_view cause) {
  Error e = error_text::with_context("Ort error", cause);
  e.code = kOrt;
  return e;
}
inline Error session_not_initialized() { return make_error("Session not initialized", std::string(kSessionNotInitialized)); }
inline Error image_error(std::string_view cause) {
  Error e = error_text::with_context("Image error", cause);
  e.code = kImageError;
  return e;
}

}  // namespace zv::ocr_lite
