#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_project.h"
#include "data/pick_photo/pp_upsell_records.h"

namespace zv {

// What a pick page is sent: the whole project (snapshot) or one photo's
// current row (patch). Keys come in the order the pages read them; every
// message ends with "revision", taken when its rows were read, so that a
// page drops a message older than one it already applied.

struct PickSnapshotRows {
  qint64 projectId = 0;
  std::optional<PpProject> project;
  QList<PpImageMarks> photos;  // as stored: order_num, then name
  std::optional<PpProjectSettings> settings;
  QList<PpProjectUpsellPackage> packages;  // sort_order, then id
};

// The photos' indices in the order pages show them: recommended photos
// first when pinned, then file-name order; a random order keeps the stored
// order.
std::vector<qsizetype> remotePickPhotoOrder(const QList<PpImageMarks>& photos,
                                            const std::optional<PpProjectSettings>& settings);

// A marker of the eight watermark columns: equal settings give equal
// values within one run. Kept below 2^53 so a browser reads it exactly.
qint64 pickWmRevision(const PpPickRules& rules);

QByteArray composePickSnapshot(const PickSnapshotRows& rows, qint64 revision);
QByteArray composePickPatch(qint64 projectId, const PpImage& photo, qint64 revision);
QByteArray composePickError(const QString& message, qint64 revision);

}  // namespace zv
