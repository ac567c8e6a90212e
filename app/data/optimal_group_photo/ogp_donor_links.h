// Replacements seen from their donors: which photos lose a replacement when
// donor photos or a donor face go. Run on the caller's connection, so they
// join its transaction.
#pragma once

#include <QList>
#include <QSet>

namespace zv {
class SqliteConnection;
}

namespace zv::ogp {

// One replacement row whose donor face lies on one photo and whose target
// on another.
struct OgpDonorLink {
  qint64 replacementId = 0;
  qint64 targetImageId = 0;
  bool operator==(const OgpDonorLink&) const = default;
};

// Rows whose donor face is on one of `imageIds` and whose target is on a
// photo outside them.
QList<OgpDonorLink> ogpReplacementsWithDonorsOnImages(SqliteConnection& c, const QList<qint64>& imageIds);
void ogpRemoveReplacementsById(SqliteConnection& c, const QList<qint64>& replacementIds);
// The photos whose replacements take `faceId` as donor, its own photo left out.
QSet<qint64> ogpTargetImagesUsingDonorFace(SqliteConnection& c, qint64 faceId, qint64 faceImageId);

}  // namespace zv::ogp
