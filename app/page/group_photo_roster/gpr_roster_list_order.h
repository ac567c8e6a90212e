// Which person photos the roster list shows, and in which order: by the
// seat of their bound face (row, then slot counted from the left), seated
// before unseated, unseated by id; the unmatched filter and the name search.
#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include <vector>

#include "data/group_photo_roster/gpr_models.h"
#include "utils/gpr_grid_util.h"

namespace zv {

// The faces as the seat helpers take them.
std::vector<GprGridFace> gprGridFacesOf(const QList<GprGroupFace>& faces);

// (grid row, slot) of the first bound face with a seat; none otherwise.
std::optional<std::pair<int, int>> gprRosterIdSeatKey(const QList<GprGroupFace>& faces, qint64 idImageId);

// Person photos no group face is bound to; 0 without group faces.
int gprUnmatchedIdCount(const QList<GprGroupFace>& faces, const QList<GprIdImage>& photos);

// [filter] 0 all, 1 unmatched; [query] matched case-blind, trimmed.
QList<GprIdImage> gprFilteredIdImages(const QList<GprGroupFace>& faces, const QList<GprIdImage>& photos, int filter,
                                      const QString& query);

}  // namespace zv
