/*
 * Works out the strip's selection after a tap, from the modifier keys and a copy of the old
 * selection. The current photo is never left in others.
 */
#include "controller/optimal_group_photo/ogp_thumb_selection.h"

#include <algorithm>

namespace zv::ogp {

OgpThumbTapKind ogpThumbTapKindFor(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) return OgpThumbTapKind::range;
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return OgpThumbTapKind::toggle;
  return OgpThumbTapKind::plain;
}

OgpThumbSelection ogpApplyThumbTap(OgpThumbSelection s, int index, int count, OgpThumbTapKind kind) {
  if (index < 0 || index >= count) return s;
  const int prev = s.current;
  switch (kind) {
    case OgpThumbTapKind::range:
      s.others.clear();
      if (index != prev) {
        // Current 2 and a tap on 5 insert 2 to 5; the final remove takes 2 out again.
        for (int i = std::min(index, prev); i <= std::max(index, prev); ++i) s.others.insert(i);
      }
      break;
    case OgpThumbTapKind::plain:
      // Tapping a selected tile swaps roles: current 2 with others {4}, tapped on 4, becomes
      // current 4 with others {2}.
      if (s.others.contains(index)) {
        s.others.remove(index);
        s.others.insert(prev);
        s.current = index;
      } else if (index != prev) {
        s.others.clear();
        s.current = index;
      }
      break;
    case OgpThumbTapKind::toggle:
      if (index == prev) {
        // The current photo gives way to the lowest other; alone, it stays selected.
        if (!s.others.isEmpty()) {
          s.current = *std::min_element(s.others.cbegin(), s.others.cend());
          s.others.remove(s.current);
        }
      } else if (!s.others.remove(index)) {
        s.others.insert(index);
      }
      break;
  }
  s.others.remove(s.current);
  return s;
}

}  // namespace zv::ogp
