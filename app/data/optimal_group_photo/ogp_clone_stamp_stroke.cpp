/*
 * Copies a stroke into the engine's record, narrowing its reals to 32-bit floats, and finds the
 * highest commit number in a list of strokes.
 */
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"

#include <algorithm>

namespace zv::ogp {

bridge::OgpCloneStampStroke OgpCloneStampStroke::toBridge() const {
  bridge::OgpCloneStampStroke out;
  out.points.assign(points.begin(), points.end());
  out.brushRadius = static_cast<float>(brushRadius);
  out.sourceX = static_cast<float>(sourceX);
  out.sourceY = static_cast<float>(sourceY);
  out.opacity = static_cast<float>(opacity);
  out.hardness = static_cast<float>(hardness);
  out.kind = kind;
  out.commitSeq = commitSeq;
  // An empty list leaves the record's field as constructed instead of assigning an empty vector.
  if (!protectionRegions.isEmpty()) {
    std::vector<bridge::OgpStrokeProtectionRegion> regions;
    regions.reserve(size_t(protectionRegions.size()));
    // The shape crosses as a number: 0 for a rectangle, 1 for any other shape.
    for (const OgpEraserProtectionRegion& r : protectionRegions)
      regions.push_back({r.shape == OgpEraserProtectionShape::rect ? 0 : 1, float(r.rect.x()), float(r.rect.y()),
                         float(r.rect.width()), float(r.rect.height())});
    out.protectionRegions = std::move(regions);
  }
  return out;
}

int ogpMaxStrokeCommitSeq(const QList<OgpCloneStampStroke>& strokes) {
  // Starting at 0 covers the empty list; commit numbers 3, 7, 5 give 7.
  int highest = 0;
  for (const OgpCloneStampStroke& s : strokes) highest = std::max(highest, s.commitSeq);
  return highest;
}

}  // namespace zv::ogp
