#pragma once

#include <QString>
#include <QUtf8StringView>
#include <QVariantMap>

#include <optional>

namespace zv::fc {
class StatementRow;
}

namespace zv {

// Records of pp_projects and pp_images. fromMap is strict: a required
// column that is missing, NULL or of another type throws StateError; a NULL
// optional integer reads as 0 (none for preset_id).

// Pick phases (pp_projects.pick_phase), stored clamped to 0..3.
enum PpPickPhase : int { kPpPhaseWaiting = 0, kPpPhasePicking = 1, kPpPhasePicked = 2, kPpPhaseDone = 3 };

struct PpProject {
  qint64 id = 0;
  QString name;
  QString path;  // the folder of the project's photos
  qint64 createdAt = 0;
  qint64 imageCount = 0;
  qint64 selectedCount = 0;
  int pickPhase = kPpPhaseWaiting;
  std::optional<qint64> presetId;  // the retouch preset of the first retouch

  // updated_at must be an integer but is not kept.
  static PpProject fromMap(const QVariantMap& row);
  PpProject copyWith(int pickPhase) const;
  bool operator==(const PpProject&) const = default;
};

// A remote pick or delivery link of a project; a missing project has no
// token, no expiry and validity 1.
struct PpRemoteTokenRow {
  std::optional<QString> token;
  std::optional<qint64> expiresAtMs;
  int validity = 1;
  bool operator==(const PpRemoteTokenRow&) const = default;
};
using RemotePickTokenRow = PpRemoteTokenRow;
using RemoteDeliveryTokenRow = PpRemoteTokenRow;

// Link validity codes: 0 one day, 1 three days, 2 seven days, 3 thirty
// days, 4 never, 5 revoked; any other code counts as 1.
int ppNormalizedValidity(qint64 code);

struct PpImage {
  qint64 id = 0;
  qint64 projectId = 0;
  QString path;
  QString name;
  // 0 while the size is unknown (a failed measurement is retried later).
  qint64 width = 0;
  qint64 height = 0;
  int status = 0;
  int stars = 0;
  int flag = 0;
  int recommended = 0;
  std::optional<QString> tags;
  std::optional<QString> remark;
  qint64 orderNum = 0;
  std::optional<QString> retouchedPath;
  qint64 createdAt = 0;

  static PpImage fromMap(const QVariantMap& row);
  static PpImage fromRow(const fc::StatementRow& row);  // the same rules, without a map per row
  // The thirteen inserted columns project_id … created_at (no id, no
  // retouched_path).
  QVariantMap insertMap() const;
  bool operator==(const PpImage&) const = default;
};

// The marks of one stepped row, for a reader that writes each row out as
// it comes: the texts are the stored bytes in place, not checked to be
// UTF-8, and valid only during the call that is given them.
struct PpImageMarksView {
  qint64 id = 0;
  QUtf8StringView name;
  qint64 width = 0;
  qint64 height = 0;
  int status = 0;
  int stars = 0;
  int flag = 0;
  int recommended = 0;
  std::optional<QUtf8StringView> tags;
  std::optional<QUtf8StringView> remark;
  std::optional<qint64> orderNum;  // none when NULL, which SQL sorts first
};

// The columns of a photo a pick page shows: a snapshot reads thousands,
// and the paths it does not send cost most of a whole row's read.
struct PpImageMarks {
  qint64 id = 0;
  QString name;
  qint64 width = 0;
  qint64 height = 0;
  int status = 0;
  int stars = 0;
  int flag = 0;
  int recommended = 0;
  std::optional<QString> tags;
  std::optional<QString> remark;

  static PpImageMarks of(const PpImage& image);
  // Texts decoded as QString::fromUtf8 does.
  static PpImageMarks of(const PpImageMarksView& row);
  bool operator==(const PpImageMarks&) const = default;
};

}  // namespace zv
