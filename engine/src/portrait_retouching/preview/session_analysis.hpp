#pragma once

// The one door through which a preview session gets its face analysis:
// the session calls it when it opens with analysis, and the executor on the
// first full render of a session opened colour-only. The photo is only read.
//
// Not wired to the face cache yet: the retouch model pack does not load the
// face detector, so the analysis finds no faces, logs that once per call,
// and the stages then work as on a photo without faces.

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/preview/face_inference_cache.hpp"

namespace zv::retouch_preview {

Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels& models, const Rgb8Image& rgb);

}  // namespace zv::retouch_preview
