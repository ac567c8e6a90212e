#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zv {

// Enumerations of the smart-pick rows. Member order is the stored integer
// where a column holds one; the settings JSON stores members by name.
enum class SpSensitivity { weak, standard, strong };
enum class SpDuplicateSimilarity { duplicate, standard, similar };
enum class SpPickSessionState { notStarted, running, completed };
// `failed`: the analysis ended in an error (missing file, decode, model);
// such a photo carries no AI mark and is not taken for a normal one.
enum class SpImageAnalysisState { idle, queued, analyzing, done, failed };
enum class SpPhotoFilterKind { all, closedEye, blur, overexposure, underexposure, duplicate };
enum class SpExportMarkKind { normal, closedEye, blur, overexposure, underexposure, duplicate };

// "SpSensitivity.standard" and the like.
QString toString(SpSensitivity value);
QString toString(SpDuplicateSimilarity value);
QString toString(SpPickSessionState value);
QString toString(SpImageAnalysisState value);
QString toString(SpPhotoFilterKind value);
QString toString(SpExportMarkKind value);

// Stored integers to members; values outside the range read as the nearest
// (for the analysis state: done above 4).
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
  // Sorted by key (QJsonObject); the stored text is toJsonText.
  QJsonObject toJson() const;
  // The compact JSON text with the thirteen keys in field order, as
  // settings_json holds it.
  QString toJsonText() const;
  bool operator==(const SpSmartPickSettings&) const = default;
};

// One sp_images row: the file, its size and the ten issue marks
// (non-zero column = set).
struct SpImage {
  qint64 id = 0;
  QString path;
  std::optional<qint64> width, height, fileSize;
  bool mClosedEye = false, mBlur = false, mOverexposure = false, mUnderexposure = false, mDuplicate = false;
  bool aiClosedEye = false, aiBlur = false, aiOverexposure = false, aiUnderexposure = false, aiDuplicate = false;
  SpImageAnalysisState analysisState = SpImageAnalysisState::idle;

  // id, project_id and created_at must be integers and path a text
  // (StateError otherwise); NULL marks and state read as 0.
  static SpImage fromMap(const QVariantMap& row);

  // Whether the issue is present (manual or analysed mark); `normal` asks
  // whether no issue is present at all.
  bool hasIssue(SpExportMarkKind kind) const;
  // True when none of the ten marks is set and the analysis did not fail.
  bool isNormal() const;
  bool operator==(const SpImage&) const = default;
};

// One sp_projects row.
struct SpProject {
  qint64 id = 0;
  QString name;
  std::optional<QString> description;
  QString path;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  QString settingsJson = QStringLiteral("{}");
  int totalPhotoCount = 0;
  int normalPhotoCount = 0;
  SpPickSessionState pickSessionState = SpPickSessionState::notStarted;
  std::optional<qint64> pickStartedAt, pickCompletedAt;

  // id, created_at and updated_at must be integers and name and path texts
  // (StateError otherwise); NULL settings read as "{}", NULL counts and
  // state as 0.
  static SpProject fromMap(const QVariantMap& row);
  // All twelve columns, id included.
  QVariantMap toMap() const;
  struct Changes {
    std::optional<QString> name, path, settingsJson;
  };
  SpProject copyWith(qint64 updatedAt, const Changes& changes = {}) const;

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
