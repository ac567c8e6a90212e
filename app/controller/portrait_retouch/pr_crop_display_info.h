#pragma once

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

// How the photo strip draws one photo's thumbnail cropped: the crop window
// as fractions of the photo, the free angle in degrees, flips and quarter
// turns, copied from the photo's state.
struct CropDisplayInfo {
  double left = 0, top = 0, right = 1, bottom = 1, angle = 0;
  bool flipH = false, flipV = false;
  int rotation90 = 0;

  static CropDisplayInfo of(const PrAdjustState& state) {
    return {state.cropLeft(),  state.cropTop(),  state.cropRight(),          state.cropBottom(),
            state.cropAngle(), state.cropFlipH(), state.cropFlipV(), int(state.cropRotation90())};
  }
  // Anything that changes how the thumbnail looks.
  bool hasAny() const {
    return flipH || flipV || rotation90 != 0 || angle != 0 || left > 0.001 || top > 0.001 || right < 0.999 ||
           bottom < 0.999;
  }
  bool operator==(const CropDisplayInfo&) const = default;
};

}  // namespace zv
