#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "utils/pp_pick_quota.h"

namespace zv {

// The pick, upsell and watermark columns a project's settings row and a
// pick preset share, with the values a NULL reads as. Switch-like columns
// count as on when above 0.
struct PpPickRules {
  int pickMode = 1;  // 0 check mode, 1 star mode
  int statusRemark = 0;
  int statusTags = 1;
  std::optional<QString> tags;  // joined with ","
  int randomOrder = 0;
  int isPassMode = 0;
  int recommendPinFirst = 0;
  std::optional<qint64> baseSelectableCount;  // none: no base quota
  int upsellEnabled = 0;
  qint64 upsellPerPhotoExtra = 0;  // cents
  int upsellPackagesAllowMulti = 1;
  int wmEnabled = 0;
  int wmType = 0;    // 0 text, 1 image
  int wmLayout = 0;  // 0 nine-grid, 1 tiled
  int wmGridIndex = 4;
  int wmOpacity = 30;
  std::optional<QString> wmText;
  qint64 wmTextColor = 0xFFFFFFFFLL;  // ARGB
  std::optional<QString> wmImageFile;

  // The 19 columns pick_mode … wm_image_file.
  static PpPickRules fromMap(const QVariantMap& row);
  QVariantMap toMap() const;
  // What the quota rules read.
  PpQuotaSettings quota() const { return {upsellEnabled, upsellPerPhotoExtra, baseSelectableCount}; }
  bool operator==(const PpPickRules&) const = default;
};

// A record that remembers the columns as last read or written, so that a
// save writes only what changed: a whole row written back would undo a
// column another writer (the pick server, another dialog) changed since.
class PpTrackedRow {
 public:
  // The columns of `current` that differ from the remembered ones.
  QVariantMap changedColumns(const QVariantMap& current) const;
  void remember(const QVariantMap& current) { saved_ = current; }

 private:
  QVariantMap saved_;
};

// One row of pp_project_settings; screens change it in place and save it.
struct PpProjectSettings : PpPickRules, PpTrackedRow {
  qint64 id = 0;
  qint64 projectId = 0;
  int pickListLayout = 0;
  int pickThumbFit = 1;
  int pickShowPhotoInfo = 0;
  std::optional<QString> selectedUpsellPackageIds;  // JSON list of ascending ids

  static PpProjectSettings fromMap(const QVariantMap& row);
  // The 24 columns project_id … selected_upsell_package_ids (no id).
  QVariantMap toMap() const;
};

// One row of pp_pick_presets.
struct PpPickPreset : PpPickRules, PpTrackedRow {
  qint64 id = 0;
  QString name = QStringLiteral("默认");
  int isDefault = 0;

  static PpPickPreset fromMap(const QVariantMap& row);
  // The 21 columns name … wm_image_file (no id).
  QVariantMap toMap() const;
};

}  // namespace zv
