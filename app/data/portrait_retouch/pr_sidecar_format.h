// The text of a photo's retouch sidecar: a small XMP packet whose one
// description element carries every value of the state as an attribute
// `zorvik:<field>="<value>"`. The reader matches attributes by pattern and
// never parses the XML, so it takes any order and ignores everything else.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

// 187 attributes: the 164 doubles in state order, the 12 face, brow, hair,
// lens and flip flags, the four eye link flags (older files lack them and
// load as linked), the five curves, then cropRotation90 and skinPresetIndex.
// Plain ASCII, LF line ends, no byte-order mark.
QByteArray serializePrSidecar(const PrAdjustState& state);

// The state held by a sidecar text: missing keys take the defaults, values
// that do not read take 0, false or 0.0, and the body skin values mirror the
// face values.
PrAdjustState parsePrSidecar(const QString& text);

// A curve value: the pieces that read as numbers; the identity curve for an
// empty text or fewer than four numbers.
std::vector<double> parsePrSidecarList(QStringView text);

}  // namespace zv
