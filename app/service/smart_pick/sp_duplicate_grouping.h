#pragma once

#include <QList>
#include <QtGlobal>

#include <utility>

#include "data/smart_pick/smart_pick_records.h"

namespace zv {

// One photo of a run whose analysis succeeded, with the AI flags just
// stored and its 64-bit perceptual hash (0: none).
struct SpDupAnalyzed {
  qint64 imageId = 0;
  quint64 hash = 0;
  bool closedEye = false, blur = false, overexposure = false, underexposure = false;
};

// The largest Hamming distance that still groups two photos: 6, 9 or 14.
int spDupMaxHamming(SpDuplicateSimilarity similarity);

// The ai_duplicate value of every analysed photo, in the order to write
// them. Photos within `maxDistance` bits are grouped transitively; in a
// group the photo with the fewest AI issues (then the lowest id) stays
// unmarked and the others are marked. A photo without a hash is a group of
// its own. Groups come in the order of their first member in `analysed`.
QList<std::pair<qint64, bool>> spDuplicateFlags(int maxDistance, const QList<SpDupAnalyzed>& analysed);

}  // namespace zv
