#pragma once

// The one door through which a preview session gets its face analysis:
// the session calls it when it opens with analysis, and the executor on the
// first full render of a session opened colour-only. The photo is only read.
// Faces are detected and every analysis of the session precompute runs; a
// photo without faces gets an empty face list and still renders.

#include <functional>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/preview/preview_session.hpp"

namespace zv::retouch_preview {

// The models of the precompute, taken from the checked set.
face_inference::PrecomputeModels precompute_models(const params::PortraitModels& models);

// Errors: "人脸检测模型未加载" and the detector's own. `stopped`, when
// given, is asked between steps: once it says yes the steps left are
// skipped and the result is incomplete (the caller drops it).
Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels& models, const Rgb8Image& rgb,
                                                 const std::function<bool()>& stopped = {});

// Puts a new analysis into the state, with one empty smoothing slot per face.
void adopt_analysis(RetouchState& state, FaceInferenceCache cache);

}  // namespace zv::retouch_preview
