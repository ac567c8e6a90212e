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

// The side a RAW photo of width × height is developed within: 2048, or the
// half-size development's longer side when that reaches three quarters of
// 2048 without passing it (it skips demosaicing a full-size mosaic only to
// shrink it slightly).
uint32_t raw_develop_side(uint32_t width, uint32_t height);

// Errors: the decoder's or the RAW development's text, "RAW → WorkingRgb: …",
// "人脸检测模型未加载", the detector's, the eye pass's.
Result<bridge::SpSmartPickAnalysisOutput> analyze_image_for_smart_pick(std::string path,
                                                                       const bridge::SpSmartPickAnalysisParams& params);

}  // namespace zv::smart_pick
