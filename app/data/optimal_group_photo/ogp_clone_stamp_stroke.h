#pragma once

#include <QList>

#include "data/optimal_group_photo/ogp_eraser_protection_region.h"
#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// One committed brush drag on a group photo's preview. Positions and radius
// are preview content pixels. Kinds: 0 clone stamp, 1 eraser, 2 blur, 4
// restore at each point; any other value is kept and handed on unchanged.
struct OgpCloneStampStroke {
  QList<float> points;  // x0, y0, x1, y1, ...
  double brushRadius = 16;
  double sourceX = 0;
  double sourceY = 0;
  double opacity = 1;
  double hardness = 0.5;
  int kind = 0;
  int commitSeq = 0;  // 1 or more once committed; identifies the stroke
  // Eraser strokes: the protection regions that held at the commit.
  QList<OgpEraserProtectionRegion> protectionRegions;

  bool operator==(const OgpCloneStampStroke&) const = default;

  // The engine takes the reals as 32-bit floats.
  bridge::OgpCloneStampStroke toBridge() const;
};

// The highest commitSeq of the list, 0 when it is empty.
int ogpMaxStrokeCommitSeq(const QList<OgpCloneStampStroke>& strokes);

}  // namespace zv::ogp
