// The size TurboJPEG decodes a JPEG at to cover a wanted size: the smallest
// of its halvings (1/2, 1/4, 1/8) whose both sides still reach [stored], or
// the whole picture. Decoding at a halving skips most of the work, where
// the odd scales (3/8, 5/8) take about as long as the whole picture.
#pragma once

#include <QSize>

#include <turbojpeg.h>

namespace zv {

inline QSize jpegHalvingCovering(int width, int height, const QSize& stored) {
  QSize out(width, height);
  if (!stored.isValid()) return out;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors && i < count; ++i) {
    const int num = factors[i].num, denom = factors[i].denom;
    if (num != 1 || (denom != 2 && denom != 4 && denom != 8)) continue;
    const int w = TJSCALED(width, factors[i]);
    const int h = TJSCALED(height, factors[i]);
    if (w >= stored.width() && h >= stored.height() && qint64(w) * h < qint64(out.width()) * out.height()) {
      out = QSize(w, h);
    }
  }
  return out;
}

}  // namespace zv
