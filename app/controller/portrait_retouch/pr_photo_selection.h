// How taps, select-all and deletions move the page's current photo and its
// further selection. Pure: the page applies the result.
#pragma once

#include <QList>
#include <QSet>

#include <optional>

namespace zv {

enum class PrTapMode { plain, toggle, range };  // toggle: Ctrl/Meta; range: Shift (wins)

struct PrSelection {
  int current = 0;
  QSet<int> selected;  // never holds `current`
  bool operator==(const PrSelection&) const = default;
};

// A tap on `index` of `count` photos; an index outside the list changes nothing.
PrSelection prTapSelection(const PrSelection& s, int index, int count, PrTapMode mode);
// Every visible photo (all when the strip has not reported its order yet);
// unchanged when there are no photos or the strip shows none.
PrSelection prSelectAll(const PrSelection& s, int count, const std::optional<QList<int>>& visibleOrder);
// The photos a context-menu deletion removes: the current and selected ones
// when `index` is among them, else only `index`; current first.
QList<int> prDeletionTargets(const PrSelection& s, int index);
// The current position after deleting: the old position, clamped to the
// photos left (0 when none is left).
int prCurrentAfterDeletion(int oldCurrent, int remaining);

}  // namespace zv
