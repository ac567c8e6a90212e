/*
 * Works out which photos the strip shows and in what order, and which photo lies beside a given
 * one. visibleIndices() filters and sorts positions in the image list by sort keys that it caches
 * per photo id, so files are looked at only when a key is missing. After the list changes,
 * invalidateChanged() has to run before the next visibleIndices(), or changed photos are sorted by
 * their old keys. prStripNeighbours() and prStripStep() walk such a list of positions and do not
 * touch the cache.
 */
#include "controller/portrait_retouch/pr_photo_order.h"

#include "data/portrait_retouch/xmp_util.h"
#include "utils/file_util.h"

#include <QFileInfo>

#include <algorithm>

namespace zv {

namespace {

// Gives 0 for a missing file or an unreadable date, which sorts before any date after 1970.
qint64 modifiedMs(const QFileInfo& info) {
  if (!info.exists()) return 0;
  const QDateTime t = info.lastModified();
  return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

}  // namespace

// There is no default case, so a compiler can warn when a new filter lacks a label; All and
// unknown values share the last return.
QString prListFilterLabel(PrListFilter filter) {
  switch (filter) {
    case PrListFilter::Edited: return QStringLiteral("已修");
    case PrListFilter::NotEdited: return QStringLiteral("未修");
    case PrListFilter::All: break;
  }
  return QStringLiteral("全部");
}

QString prSortFieldLabel(PrSortField field) {
  switch (field) {
    case PrSortField::ShootTime: return QStringLiteral("拍摄时间");
    case PrSortField::EditTime: return QStringLiteral("编辑时间");
    case PrSortField::FileSize: return QStringLiteral("文件大小");
    case PrSortField::FileName: break;
  }
  return QStringLiteral("文件名");
}

PrSortKeys PrSortKeys::compute(const PrImage& photo, const QString& projectFolder) {
  PrSortKeys k;
  const QFileInfo file(photo.path);
  // A recorded time wins even when it is 0, because only an empty optional falls back to the
  // file's date.
  k.shootKey = photo.shootTimeMs ? *photo.shootTimeMs : modifiedMs(file);
  // The edit time is the date of the photo's sidecar; without a project folder or a sidecar it is
  // 0.
  k.editKey = projectFolder.isEmpty() ? 0 : modifiedMs(QFileInfo(XmpUtil::xmpPath(projectFolder, photo.id)));
  // Unlike the capture time, a recorded size of 0 counts as missing and the file is asked.
  k.sizeKey = photo.fileSize && *photo.fileSize != 0 ? *photo.fileSize : (file.exists() ? file.size() : 0);
  k.nameKey = file.fileName();
  return k;
}

// Drops the keys of photos that are new or whose PrImage differs; visibleIndices() computes them
// again. Photos that left the list are not handled here, as visibleIndices() prunes them. The map
// points into before, which must stay unchanged during the call.
void PrPhotoOrder::invalidateChanged(const QList<PrImage>& before, const QList<PrImage>& now) {
  QHash<qint64, const PrImage*> old;
  for (const PrImage& p : before) old.insert(p.id, &p);
  for (const PrImage& p : now) {
    const PrImage* was = old.value(p.id);
    if (!was || !(*was == p)) keys_.remove(p.id);
  }
}

QList<int> PrPhotoOrder::visibleIndices(const QList<PrImage>& images, const QSet<qint64>& editedIds,
                                        const QString& projectFolder) {
  if (images.isEmpty()) return {};
  QSet<qint64> listed;
  listed.reserve(images.size());
  for (const PrImage& p : images) {
    listed.insert(p.id);
    if (!keys_.contains(p.id)) keys_.insert(p.id, PrSortKeys::compute(p, projectFolder));
  }
  // Every listed id has a key by now, so a larger cache must hold ids that have left the list; at
  // equal size there is nothing to prune.
  if (keys_.size() > listed.size()) keys_.removeIf([&listed](const auto& it) { return !listed.contains(it.key()); });
  QList<int> out;
  for (int i = 0; i < images.size(); ++i) {
    const bool edited = editedIds.contains(images[i].id);
    // For NotEdited the bracket is false, so a photo passes when edited is false too; for Edited
    // both must be true.
    if (filter == PrListFilter::All || (filter == PrListFilter::Edited) == edited) out << i;
  }
  // Looks keys up without a check, which holds because the loop above filled in every listed
  // photo. Numbers are compared rather than subtracted, so large values cannot overflow.
  auto compare = [&](int a, int b) -> int {
    const PrSortKeys& ka = *keys_.constFind(images[a].id);
    const PrSortKeys& kb = *keys_.constFind(images[b].id);
    switch (sortField) {
      case PrSortField::FileName: return FileUtil::compareFileNames(ka.nameKey, kb.nameKey);
      case PrSortField::ShootTime: return ka.shootKey < kb.shootKey ? -1 : ka.shootKey > kb.shootKey ? 1 : 0;
      case PrSortField::EditTime: return ka.editKey < kb.editKey ? -1 : ka.editKey > kb.editKey ? 1 : 0;
      case PrSortField::FileSize: return ka.sizeKey < kb.sizeKey ? -1 : ka.sizeKey > kb.sizeKey ? 1 : 0;
    }
    return 0;
  };
  // Equal keys keep list order in both directions, which std::sort alone does not promise. Sizes
  // 5, 7, 5 in descending order give positions 1, 0, 2.
  std::sort(out.begin(), out.end(), [&](int a, int b) {
    int c = compare(a, b);
    if (c != 0) return ascending ? c < 0 : c > 0;
    return a < b;
  });
  return out;
}

// Compares ids and capture times position by position, so the same photos in another order count
// as different, while a change in any other field goes unnoticed.
bool PrPhotoOrder::samePhotoListMeta(const QList<PrImage>& a, const QList<PrImage>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].shootTimeMs != b[i].shootTimeMs) return false;
  }
  return true;
}

// Returns the current photo, then the next, then the previous: order {4, 1, 3} with current 1
// gives {1, 3, 4}. A current index out of range gives an empty list, and one the filter hides
// gives only itself.
QList<int> prStripNeighbours(int current, int count, const std::optional<QList<int>>& visibleOrder) {
  if (current < 0 || current >= count) return {};
  QList<int> order;
  if (visibleOrder) {
    for (int i : *visibleOrder) {
      // Drops positions outside the list, so every index returned is below count.
      if (i >= 0 && i < count) order.append(i);
    }
  } else {
    for (int i = 0; i < count; ++i) order.append(i);
  }
  const qsizetype at = order.indexOf(current);
  if (at < 0) return {current};
  QList<int> out{current};
  if (at + 1 < order.size()) out.append(order[at + 1]);
  if (at > 0) out.append(order[at - 1]);
  return out;
}

// Only the sign of step counts, so 3 moves one place just as 1 does. There is no wrap-around: a
// step past either end gives nullopt.
std::optional<int> prStripStep(int current, const QList<int>& order, int step) {
  if (order.isEmpty() || step == 0) return std::nullopt;
  const qsizetype at = order.indexOf(current);
  // When the current photo is not in the order, a forward step enters at the first photo and a
  // backward step at the last.
  if (at < 0) return step > 0 ? order.first() : order.last();
  const qsizetype next = at + (step > 0 ? 1 : -1);
  if (next < 0 || next >= order.size()) return std::nullopt;
  return order[next];
}

}  // namespace zv
