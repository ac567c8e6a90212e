#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_project.h"
#include "data/pick_photo/pp_upsell_records.h"
#include "service/pick_server/pick_snapshot_photos.h"

namespace zv {

// What a pick page is sent: the whole project (snapshot) or one photo's
// current row (patch). Keys come in the order the pages read them; every
// message ends with "revision", taken when its rows were read, so that a
// page drops a message older than one it already applied.

struct PickSnapshotRows {
  qint64 projectId = 0;
  std::optional<PpProject> project;
  PickSnapshotPhotos photos;
  std::optional<PpProjectSettings> settings;
  QList<PpProjectUpsellPackage> packages;  // sort_order, then id
};

// A marker of the eight watermark columns: equal settings give equal
// values within one run. Kept below 2^53 so a browser reads it exactly.
qint64 pickWmRevision(const PpPickRules& rules);

// Takes the rows: their photos are finished here.
QByteArray composePickSnapshot(PickSnapshotRows rows, qint64 revision);
QByteArray composePickPatch(qint64 projectId, const PpImage& photo, qint64 revision);
QByteArray composePickError(const QString& message, qint64 revision);

}  // namespace zv
