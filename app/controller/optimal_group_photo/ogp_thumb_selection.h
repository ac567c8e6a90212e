// The selection of the group-photo thumbnail strip: the current photo and
// the further selected ones, and what one tap does to them.
#pragma once

#include <QSet>
#include <qnamespace.h>

namespace zv::ogp {

// Shift: range; Control or Meta without Shift: toggle; else plain.
enum class OgpThumbTapKind { plain, range, toggle };
struct OgpThumbSelection {
  int current = 0;
  QSet<int> others;
  bool operator==(const OgpThumbSelection&) const = default;
};
// The selection after a tap on tile [index] of [count]; unchanged outside
// the list. A range hangs on the current photo, which stays.
OgpThumbSelection ogpApplyThumbTap(OgpThumbSelection before, int index, int count, OgpThumbTapKind kind);
OgpThumbTapKind ogpThumbTapKindFor(Qt::KeyboardModifiers modifiers);

}  // namespace zv::ogp
