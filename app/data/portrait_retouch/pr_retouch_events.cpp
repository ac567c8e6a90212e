/*
 * Reads the crop geometry out of an adjust state and compares two such records by exact equality,
 * so a difference in a single value makes them unequal.
 */
#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

PrCropTransform PrCropTransform::of(const PrAdjustState& s) {
  return {s.cropLeft(), s.cropTop(), s.cropRight(), s.cropBottom(), s.cropAngle(),
          s.cropFlipH(), s.cropFlipV(), int(s.cropRotation90())};
}

bool PrCropTransform::operator==(const PrCropTransform& o) const {
  return left == o.left && top == o.top && right == o.right && bottom == o.bottom && angle == o.angle &&
         flipH == o.flipH && flipV == o.flipV && rotation90 == o.rotation90;
}

}  // namespace zv
