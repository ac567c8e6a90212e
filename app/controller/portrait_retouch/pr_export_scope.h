// The photos an export covers, as positions in the project page's photo
// list (load order), and the counts the export dialogs show for each scope.
#pragma once

#include <QList>
#include <QSet>

namespace zv {

enum class PrExportScope { all, selected, edited, unedited };

// What the page knows of its photos when an export is asked for.
struct PrSelectionSnapshot {
  QList<qint64> photoIds;  // in the page's order
  int currentIndex = 0;
  QSet<int> selectedIndices;  // the further selected photos
  QSet<qint64> editedIds;
};

struct PrExportCounts {
  int total = 0;
  int selected = 0;  // the current photo with the further selected ones
  int edited = 0;
  int unedited = 0;
};

// Ascending positions; `selected` is the current photo plus the selection,
// each once. Positions outside the list are left out.
QList<int> prIndicesForExportScope(PrExportScope scope, const PrSelectionSnapshot& s);
PrExportCounts prExportCounts(const PrSelectionSnapshot& s);

}  // namespace zv
