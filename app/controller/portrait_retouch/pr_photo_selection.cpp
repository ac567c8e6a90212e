/*
 * Works out new selection values from old ones without touching shared state; every function
 * returns a fresh result. Photos are positions in the page's list, so a result holds only as long
 * as that list stays the same. Each branch that moves the current photo also takes it out of the
 * selected set, because the two must not overlap.
 */
#include "controller/portrait_retouch/pr_photo_selection.h"

#include <algorithm>

namespace zv {

PrSelection prTapSelection(const PrSelection& s, int index, int count, PrTapMode mode) {
  if (index < 0 || index >= count) return s;
  PrSelection out = s;
  switch (mode) {
    case PrTapMode::range:
      // The range replaces the earlier selection and grows from the current photo, which stays
      // put: from 5 to 2 gives {2, 3, 4}.
      out.selected.clear();
      if (index != s.current) {
        for (int i = std::min(index, s.current); i <= std::max(index, s.current); ++i) {
          if (i != s.current) out.selected.insert(i);
        }
      }
      break;
    case PrTapMode::toggle:
      if (index == s.current) {
        if (!s.selected.isEmpty()) {
          // A QSet has no order, so the smallest index is searched for; the tapped photo itself
          // drops out.
          const int first = *std::min_element(s.selected.begin(), s.selected.end());
          out.selected.remove(first);
          out.current = first;
        }
      } else if (out.selected.contains(index)) {
        out.selected.remove(index);
      } else {
        out.selected.insert(index);
      }
      break;
    case PrTapMode::plain:
      if (s.selected.contains(index)) {
        out.selected.remove(index);
        out.selected.insert(s.current);
        out.current = index;
      } else if (index != s.current) {
        out.selected.clear();
        out.current = index;
      }
      break;
  }
  return out;
}

PrSelection prSelectAll(const PrSelection& s, int count, const std::optional<QList<int>>& visibleOrder) {
  if (count <= 0 || (visibleOrder && visibleOrder->isEmpty())) return s;
  QList<int> candidates;
  if (visibleOrder) {
    candidates = *visibleOrder;
  } else {
    for (int i = 0; i < count; ++i) candidates.append(i);
  }
  PrSelection out;
  // The empty cases have returned above, so front() has an element to give.
  out.current = candidates.contains(s.current) ? s.current : candidates.front();
  for (int i : candidates) {
    if (i != out.current) out.selected.insert(i);
  }
  return out;
}

QList<int> prDeletionTargets(const PrSelection& s, int index) {
  if (index != s.current && !s.selected.contains(index)) return {index};
  QList<int> rest(s.selected.begin(), s.selected.end());
  // Set order is arbitrary; sorting before the prepend makes the result repeatable and keeps the
  // current photo first.
  std::sort(rest.begin(), rest.end());
  rest.prepend(s.current);
  return rest;
}

int prCurrentAfterDeletion(int oldCurrent, int remaining) {
  if (remaining <= 0) return 0;
  return std::clamp(oldCurrent, 0, remaining - 1);
}

}  // namespace zv
