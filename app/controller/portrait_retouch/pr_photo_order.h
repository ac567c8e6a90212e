#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "data/portrait_retouch/pr_project.h"

namespace zv {

enum class PrListFilter { All, Edited, NotEdited };
enum class PrSortField { ShootTime, EditTime, FileSize, FileName };

// The labels of the strip's menus.
QString prListFilterLabel(PrListFilter filter);
QString prSortFieldLabel(PrSortField field);

// The sort keys of one photo, read from the file system.
struct PrSortKeys {
  qint64 shootKey = 0;  // capture time, else the file's time, else 0
  qint64 editKey = 0;   // the sidecar's time, 0 without one
  qint64 sizeKey = 0;   // stored size when not 0, else the file's length
  QString nameKey;      // the file name

  static PrSortKeys compute(const PrImage& photo, const QString& projectFolder);
};

// Which of the page's photos the strip shows, and in which order, as photo
// indices into the page's list. Sort keys are read once per photo list and
// kept until the list or a thumbnail changes.
class PrPhotoOrder {
 public:
  PrListFilter filter = PrListFilter::All;
  PrSortField sortField = PrSortField::FileName;
  bool ascending = true;

  // Filtered and sorted; equal keys keep import order in both directions.
  QList<int> visibleIndices(const QList<PrImage>& images, const QSet<qint64>& editedIds, const QString& projectFolder);
  // Drops the key cache (a thumbnail or sidecar changed).
  void invalidate() { keys_.clear(); }
  // Drops the keys of the photos of `now` that are new or changed since
  // `before`; the others keep theirs (a list that changes one capture time
  // at a time reads one photo's keys, not every photo's).
  void invalidateChanged(const QList<PrImage>& before, const QList<PrImage>& now);
  bool hasKeys() const { return !keys_.isEmpty(); }

  // Same length and, position by position, the same id and capture time.
  static bool samePhotoListMeta(const QList<PrImage>& a, const QList<PrImage>& b);

 private:
  QHash<qint64, PrSortKeys> keys_;
};

// The current photo and the ones beside it in the strip's order (the next
// before the previous): the photos worth decoding ahead. Without an order
// the page's order stands; a current photo the strip hides has no neighbours.
QList<int> prStripNeighbours(int current, int count, const std::optional<QList<int>>& visibleOrder);

// The photo an arrow key moves to from `current` in the strip's `order`:
// the next one for `step` 1, the previous one for -1. None at either end or
// when nothing is shown; a current photo the strip hides moves to its first
// photo (Right) or its last (Left).
std::optional<int> prStripStep(int current, const QList<int>& order, int step);

}  // namespace zv
