#pragma once

// The smart-pick analysis of one photo (operation 114): decoded once, faces
// found once when a face-based test is on, then closed eyes, blur,
// exposure and the duplicate hash in that order. A disabled test reports
// false (the hash 0).

#include <string>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::smart_pick {

inline constexpr uint32_t kRawDevelopSide = 2048;
inline constexpr uint32_t kRawExposureSide = 512;

// Errors: the decoder's or the RAW development's text, "RAW → WorkingRgb: …",
// "人脸检测模型未加载", the detector's, the eye pass's.
Result<bridge::SpSmartPickAnalysisOutput> analyze_image_for_smart_pick(std::string path,
                                                                       const bridge::SpSmartPickAnalysisParams& params);

}  // namespace zv::smart_pick
