#pragma once

#include <QList>

#include <optional>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv {
class SqliteConnection;
}

namespace zv::ogp {

// Much blurrier than the same person's faces in other photos: under 0.35 of
// their median sharpness. Never without another photo of her, so a burst
// blurred throughout is marked nowhere.
inline constexpr double kOgpBlurRatio = 0.35;
bool ogpFaceBlurrierThanOthers(std::optional<double> own, QList<double> others);

// Sets blurrierThanBurst on each clustered face against its cluster's faces
// in the project's other photos that are not deleted.
void ogpMarkBlurrierThanBurst(SqliteConnection& c, QList<OgpFaceModel>& faces);

}  // namespace zv::ogp
