#pragma once

// One run of the restoration network ("face_restoration"): the aligned face
// as "input" [1, 3, S, S] in −1..1 and the fidelity as "weight", a double
// scalar; the first output, [1, 3, H, W] in −1..1, read back as 8-bit RGB.
// The engine's provider recovery wraps the run (at most one retry after a
// GPU failure another provider may cure).

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::face_restoration {

inline constexpr const char* kRestorationModelId = "face_restoration";

struct CodeformerOutput {
  uint64_t pack_ms = 0;
  uint64_t onnx_run_ms = 0;
  Rgb8Image image;
  uint64_t post_ms = 0;
};

// Planar R, G, B of an S × S square as (v − 127.5) / 127.5.
std::vector<float> codeformer_input(const Rgb8Image& square);

// H × W RGB of planar floats: trunc(clamp((clamp(v, −1, 1) + 1) · 0.5 · 255)).
Rgb8Image codeformer_image(const float* planes, uint32_t width, uint32_t height);

// Errors: "不支持的输出形状: [d0, d1, …]" and the runtime's texts, inside the
// AI_ENGINE_INFERENCE_FAILED text of the recovery; "推理 panic: …" for a fault.
Result<CodeformerOutput> run_codeformer(SessionSlot& slot, const std::vector<float>& input, uint32_t side,
                                        double weight);

}  // namespace zv::face_restoration
