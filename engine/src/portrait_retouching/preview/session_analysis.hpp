#pragma once

// The one door through which a preview session gets its face analysis:
// the session calls it when it opens with analysis, and the executor on the
// first full render of a session opened colour-only. The photo is only read.
// Faces are detected and every analysis of the session precompute runs,
// but for the hair parsing where the caller leaves it to the first render
// that reads it; a photo without faces gets an empty face list and still
// renders.

#include <cstdint>
#include <functional>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "portrait_retouching/params/portrait_models.hpp"
#include "portrait_retouching/preview/preview_session.hpp"

namespace zv::retouch_preview {

// The models of the precompute, taken from the checked set.
face_inference::PrecomputeModels precompute_models(const params::PortraitModels& models);

// What an analysis searches for.
enum class BlemishSearch { Done, Skipped };
// Whether the faces' hair is parsed with the rest, or left pending for the
// first render that reads it.
enum class HairParsing { Now, WhenRead };

// A quick session (negative id) shows a seventh of the preview's pixels: a
// blemish there is a pixel or two, and the searches, most of an analysis,
// took the cores from the full session opening beside it and from the
// neighbours' openings ahead, which wait for it.
inline BlemishSearch blemish_search_for(int64_t image_id) {
  return image_id >= 0 ? BlemishSearch::Done : BlemishSearch::Skipped;
}

// Errors: "人脸检测模型未加载" and the detector's own. `stopped`, when
// given, is asked between steps: once it says yes the steps left are
// skipped and the result is incomplete (the caller drops it). With
// BlemishSearch::Skipped no face nor body blemish is searched for: the
// rest of the analysis is whole, and its renders remove no blemish.
// `skin_after_faces` as for the precompute (an opening ahead).
Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels& models, const Rgb8Image& rgb,
                                                 const std::function<bool()>& stopped = {},
                                                 BlemishSearch blemishes = BlemishSearch::Done,
                                                 bool skin_after_faces = false,
                                                 HairParsing hair = HairParsing::Now);

// The faces' pending hair parsed from `rgb`, the picture the session was
// analysed from, when `params` read it; nothing otherwise. Outside the
// store's lock: it works on a copy of the faces' points and attaches the
// parsings under the lock, to a session still holding that analysis.
Status parse_pending_hair(int64_t image_id, const bridge::PortraitRetouchParams& params);

// Puts a new analysis into the state, with one empty smoothing slot per face.
void adopt_analysis(RetouchState& state, FaceInferenceCache cache);

}  // namespace zv::retouch_preview
