#pragma once

namespace zv::pick_watermark {

// Where the watermark drawing and pick-thumbnail log lines go.
inline constexpr const char* kLogTarget = "zorvik_ai_native::common::pick_watermark";

}  // namespace zv::pick_watermark
