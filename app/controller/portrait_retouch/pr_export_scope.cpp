/*
 * Works out which photos an export scope covers and how many each scope counts. Both functions
 * only read the snapshot, and both put the current photo and the selection into one set, so a
 * current photo that is also selected counts once.
 */
#include "controller/portrait_retouch/pr_export_scope.h"

#include <algorithm>

namespace zv {

QList<int> prIndicesForExportScope(PrExportScope scope, const PrSelectionSnapshot& s) {
  const int n = int(s.photoIds.size());
  QList<int> out;
  switch (scope) {
    case PrExportScope::all:
      for (int i = 0; i < n; ++i) out.append(i);
      break;
    case PrExportScope::selected: {
      QSet<int> set = s.selectedIndices;
      set.insert(s.currentIndex);
      for (int i : set) {
        if (i >= 0 && i < n) out.append(i);
      }
      // A QSet has no fixed order, so the positions are sorted into page order.
      std::sort(out.begin(), out.end());
      break;
    }
    case PrExportScope::edited:
    case PrExportScope::unedited: {
      const bool wantEdited = scope == PrExportScope::edited;
      for (int i = 0; i < n; ++i) {
        if (s.editedIds.contains(s.photoIds[i]) == wantEdited) out.append(i);
      }
      break;
    }
  }
  return out;
}

PrExportCounts prExportCounts(const PrSelectionSnapshot& s) {
  PrExportCounts c;
  c.total = int(s.photoIds.size());
  QSet<int> selected = s.selectedIndices;
  selected.insert(s.currentIndex);
  c.selected = int(selected.size());
  c.edited = int(s.editedIds.size());
  c.unedited = c.total - c.edited;
  return c;
}

}  // namespace zv
