#pragma once

// The appearance extractor (cached by crop key) and the warping generator.

#include <cstdint>

#include "common/inference/onnx_session.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"

namespace zv::live_portrait {

inline constexpr std::size_t kFeatureValues = 32 * 16 * 64 * 64;
inline constexpr std::size_t kGeneratedValues = 3 * 512 * 512;

// [1, 32, 16, 64, 64] features of the crop behind `input`; cached under
// `key` (looked up only, without `keep`). Errors: the guarded run's;
// another value count is a model output failure; nothing is cached on error.
Result<FloatTensor> run_lp_appearance(SessionSlot& slot, const FloatTensor& input, std::uint64_t key,
                                      bool keep = true);

// The [1, 3, 512, 512] face warped from the source to the driving keypoints;
// inputs bound by name. Errors as above.
Result<FloatTensor> run_lp_generator(SessionSlot& slot, const FloatTensor& feature_3d, const FloatTensor& kp_driving,
                                     const FloatTensor& kp_source);

}  // namespace zv::live_portrait
