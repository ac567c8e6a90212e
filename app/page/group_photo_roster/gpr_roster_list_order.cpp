/*
 * Picks and orders person photos from plain lists, without touching any widget or keeping state
 * between calls. The faces are first copied into grid records, from which the slot helper finds a
 * bound face's place in its row. Filter and keyword narrow the photos, then the seat keys sort
 * what is left.
 */
#include "page/group_photo_roster/gpr_roster_list_order.h"

#include <algorithm>
#include <vector>

#include "utils/gpr_grid_util.h"

namespace zv {

namespace {

}  // namespace

std::vector<GprGridFace> gprGridFacesOf(const QList<GprGroupFace>& faces) {
  std::vector<GprGridFace> out;
  out.reserve(faces.size());
  for (const GprGroupFace& f : faces) {
    GprGridFace g;
    g.id = f.id;
    g.x = f.x;
    g.y = f.y;
    g.width = f.width;
    g.height = f.height;
    g.gridRow = f.gridRow;
    out.push_back(g);
  }
  return out;
}

namespace {

bool boundToAny(const QList<GprGroupFace>& faces, qint64 idImageId) {
  return std::any_of(faces.begin(), faces.end(), [idImageId](const GprGroupFace& f) { return f.idImageId == idImageId; });
}

std::optional<std::pair<int, int>> seatKeyIn(const QList<GprGroupFace>& faces, const std::vector<GprGridFace>& grid,
                                             qint64 idImageId) {
  for (const GprGroupFace& f : faces) {
    // A bound face without a row is skipped and does not end the search, so a photo bound to two
    // faces can still get its key from the second.
    if (f.idImageId != idImageId || !f.gridRow) continue;
    if (const std::optional<int> slot = gprSlotOrdinalLeftToRight(grid, f.id)) return std::make_pair(*f.gridRow, *slot);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<int, int>> gprRosterIdSeatKey(const QList<GprGroupFace>& faces, qint64 idImageId) {
  return seatKeyIn(faces, gprGridFacesOf(faces), idImageId);
}

int gprUnmatchedIdCount(const QList<GprGroupFace>& faces, const QList<GprIdImage>& photos) {
  if (faces.isEmpty()) return 0;
  return int(std::count_if(photos.begin(), photos.end(), [&](const GprIdImage& p) { return !boundToAny(faces, p.id); }));
}

QList<GprIdImage> gprFilteredIdImages(const QList<GprGroupFace>& faces, const QList<GprIdImage>& photos, int filter,
                                      const QString& query) {
  QList<GprIdImage> shown;
  if (filter == 1) {
    // With no group faces the unmatched filter shows nothing, in agreement with the 0 that
    // gprUnmatchedIdCount() returns for the label.
    if (!faces.isEmpty()) {
      for (const GprIdImage& p : photos) {
        if (!boundToAny(faces, p.id)) shown << p;
      }
    }
  } else {
    shown = photos;
  }
  const QString keyword = query.trimmed().toLower();
  if (!keyword.isEmpty()) {
    shown.removeIf([&](const GprIdImage& p) { return !p.displayName.toLower().contains(keyword); });
  }
  const std::vector<GprGridFace> grid = gprGridFacesOf(faces);
  std::vector<std::pair<std::optional<std::pair<int, int>>, GprIdImage>> keyed;
  for (const GprIdImage& p : shown) keyed.emplace_back(seatKeyIn(faces, grid, p.id), p);
  // Pairs compare row first, so (0, 5) comes before (1, 0). The keys are computed once beforehand,
  // not in each comparison, and photos with equal seat keys keep their input order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first && b.first) return *a.first < *b.first;
    if (a.first || b.first) return a.first.has_value();
    return a.second.id < b.second.id;
  });
  QList<GprIdImage> out;
  for (auto& k : keyed) out << k.second;
  return out;
}

}  // namespace zv
