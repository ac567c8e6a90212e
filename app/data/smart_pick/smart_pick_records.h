#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

namespace zv {

// Enumerations of the smart-pick rows. Member order is the stored integer
// where a column holds one; the settings JSON stores members by name.
enum class SpSensitivity { weak, standard, strong };
enum class SpDuplicateSimilarity { duplicate, standard, similar };
enum class SpPickSessionState { notStarted, running, completed };
enum class SpImageAnalysisState { idle, queued, analyzing, done };
enum class SpPhotoFilterKind { all, closedEye, blur, overexposure, underexposure, duplicate };
enum class SpExportMarkKind { normal, closedEye, blur, overexposure, underexposure, duplicate };

// "SpSensitivity.standard" and the like.
QString toString(SpSensitivity value);
QString toString(SpDuplicateSimilarity value);
QString toString(SpPickSessionState value);
QString toString(SpImageAnalysisState value);
QString toString(SpPhotoFilterKind value);
QString toString(SpExportMarkKind value);

// Stored integers to members; values outside the range read as the nearest.
SpPickSessionState spPickSessionStateFromDb(qint64 stored);
SpImageAnalysisState spImageAnalysisStateFromDb(qint64 stored);

// The member whose name equals the value's text exactly; `standard` /
// `duplicate` for anything else (other types, unknown names, nothing).
SpSensitivity spSensitivityFromJson(const QJsonValue& value);
SpDuplicateSimilarity spDuplicateSimilarityFromJson(const QJsonValue& value);

// The smart-pick detection settings of a project (stored as JSON).
struct SpSmartPickSettings {
  bool closedEyeEnabled = true;
  SpSensitivity closedEyeSensitivity = SpSensitivity::standard;
  bool closedEyeSkipGroupOverN = false;
  int closedEyeGroupPeopleThreshold = 10;
  bool underexposureEnabled = true;
  SpSensitivity underexposureSensitivity = SpSensitivity::standard;
  bool overexposureEnabled = true;
  SpSensitivity overexposureSensitivity = SpSensitivity::standard;
  bool blurEnabled = true;
  SpSensitivity blurSensitivity = SpSensitivity::standard;
  bool blurSkipIfAnyFaceClear = false;
  bool duplicateEnabled = true;
  SpDuplicateSimilarity duplicateSimilarity = SpDuplicateSimilarity::duplicate;

  // Missing keys take the defaults above; a value of the wrong kind (a text
  // where a flag is expected) throws StateError.
  static SpSmartPickSettings fromJson(const QJsonObject& object);
  QJsonObject toJson() const;
  bool operator==(const SpSmartPickSettings&) const = default;
};

// The ten issue marks of an sp_images row (non-zero column = set).
struct SpImage {
  bool mClosedEye = false, mBlur = false, mOverexposure = false, mUnderexposure = false, mDuplicate = false;
  bool aiClosedEye = false, aiBlur = false, aiOverexposure = false, aiUnderexposure = false, aiDuplicate = false;

  // Whether the issue is present (manual or analysed mark); `normal` asks
  // whether no issue is present at all.
  bool hasIssue(SpExportMarkKind kind) const;
  // True when none of the ten marks is set.
  bool isNormal() const;
};

// The part of an sp_projects row the helpers read.
struct SpProject {
  QString settingsJson = QStringLiteral("{}");

  // The settings from settings_json; the defaults when the text is not a
  // JSON object or holds a value of the wrong kind.
  SpSmartPickSettings settings() const;
};

struct SpImageExportMarks {
  // Whether an export of `selection` takes `image`: it must match a
  // selected kind and have no issue of a kind outside the selection; an
  // empty selection takes nothing.
  static bool matchesExportSelection(const SpImage& image, const QSet<SpExportMarkKind>& selection);
};

}  // namespace zv
