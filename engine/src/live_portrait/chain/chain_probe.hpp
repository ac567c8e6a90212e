#pragma once

// Whether the loaded expression set can change a face at all: a set whose
// generator gives its input crop back (made without real weights) turns
// every edit into the photo's own pixels, and the screens say so instead of
// offering controls that do nothing.

#include "common/result.hpp"
#include "live_portrait/chain/lp_session.hpp"

namespace zv::live_portrait {

// True when the set gives a face back unchanged even with moved keypoints.
// Found once per loaded set by one run of the chain on a made crop with a
// strong smile and an open mouth; the answer stays with the set (a provider
// switch rebuilds the same networks). Errors: a network run's.
Result<bool> chain_keeps_pixels(const LpModelSet& set);

}  // namespace zv::live_portrait
