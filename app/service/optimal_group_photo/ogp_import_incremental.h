#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_records.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class SqliteConnection;
}

namespace zv::ogp {

// Whether the stored faces of the photos outside `newPathSet` can be
// clustered again as they are: every one of them carries an embedding.
bool ogpCanReuseCachedFacesForIncremental(const QHash<qint64, QList<OgpFaceModel>>& facesByImageId,
                                          const QSet<QString>& newPathSet, const QList<OgpImageModel>& existingImages);

// The stored faces as an engine analysis result of the photo's stored path;
// faces without a 4-byte feature are left out. Features are little-endian
// 32-bit floats.
bridge::ImageFaceResult ogpImageFaceResultFromCachedFaces(const QList<OgpFaceModel>& faces, const OgpImageModel& image);

// Intersection over union of two boxes; 0 when the union is empty.
double ogpBoxIou(const QRectF& a, const QRectF& b);
// The face whose box overlaps `box` best with a ratio of at least 0.5
// (ties keep the earlier face); none otherwise.
std::optional<qint64> ogpFaceIdMatchingBox(const QRectF& box, const QList<OgpFaceModel>& faces);

// Puts the replacement pairs captured before the faces were saved again
// back onto the new faces, found by box overlap on the same photo; every
// column (expression controls, baked target and donor, edit sequence) is
// kept. A pair whose target or donor has no match is dropped. Runs on the
// caller's connection, inside its transaction.
void ogpReinsertRemappedReplacements(SqliteConnection& c, qint64 projectId,
                                     const QList<OgpReplacementRemapSnapshot>& snapshots);

// Links the baked faces of the project's photos again to the faces saved
// anew (same photo, box overlap as above): saving faces again deletes the
// old ones, which empties each baked face's anchor and person. A baked face
// without a match keeps neither. Runs inside the caller's transaction.
void ogpRelinkBakedFacesToResavedFaces(SqliteConnection& c, qint64 projectId);

}  // namespace zv::ogp
