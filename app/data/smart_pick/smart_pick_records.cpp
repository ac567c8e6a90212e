#include "data/smart_pick/smart_pick_records.h"

#include <QJsonDocument>

#include <algorithm>
#include <array>

#include "utils/data_errors.h"

namespace zv {

namespace {

constexpr std::array<const char*, 3> kSensitivityNames{"weak", "standard", "strong"};
constexpr std::array<const char*, 3> kSimilarityNames{"duplicate", "standard", "similar"};
constexpr std::array<const char*, 3> kSessionNames{"notStarted", "running", "completed"};
constexpr std::array<const char*, 4> kAnalysisNames{"idle", "queued", "analyzing", "done"};
constexpr std::array<const char*, 6> kFilterNames{"all", "closedEye", "blur", "overexposure", "underexposure",
                                                  "duplicate"};
constexpr std::array<const char*, 6> kExportNames{"normal", "closedEye", "blur", "overexposure", "underexposure",
                                                  "duplicate"};
constexpr std::array<SpExportMarkKind, 5> kIssueKinds{SpExportMarkKind::closedEye, SpExportMarkKind::blur,
                                                      SpExportMarkKind::overexposure, SpExportMarkKind::underexposure,
                                                      SpExportMarkKind::duplicate};

template <std::size_t N>
QString named(const char* type, const std::array<const char*, N>& names, int index) {
  return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(names[static_cast<std::size_t>(index)]);
}

template <std::size_t N>
int indexOfName(const std::array<const char*, N>& names, const QJsonValue& value, int fallback) {
  if (!value.isString()) return fallback;
  const QString text = value.toString();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == QLatin1String(names[i])) return static_cast<int>(i);
  }
  return fallback;
}

bool readFlag(const QJsonObject& object, const char* key, bool fallback) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return fallback;
  if (!value.isBool()) throw StateError(QStringLiteral("智能选片设置 %1 不是布尔值").arg(key));
  return value.toBool();
}

int readInt(const QJsonObject& object, const char* key, int fallback) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return fallback;
  if (!value.isDouble()) throw StateError(QStringLiteral("智能选片设置 %1 不是数字").arg(key));
  return value.toInt();
}

}  // namespace

QString toString(SpSensitivity v) { return named("SpSensitivity", kSensitivityNames, static_cast<int>(v)); }
QString toString(SpDuplicateSimilarity v) {
  return named("SpDuplicateSimilarity", kSimilarityNames, static_cast<int>(v));
}
QString toString(SpPickSessionState v) { return named("SpPickSessionState", kSessionNames, static_cast<int>(v)); }
QString toString(SpImageAnalysisState v) {
  return named("SpImageAnalysisState", kAnalysisNames, static_cast<int>(v));
}
QString toString(SpPhotoFilterKind v) { return named("SpPhotoFilterKind", kFilterNames, static_cast<int>(v)); }
QString toString(SpExportMarkKind v) { return named("SpExportMarkKind", kExportNames, static_cast<int>(v)); }

SpPickSessionState spPickSessionStateFromDb(qint64 stored) {
  return static_cast<SpPickSessionState>(std::clamp<qint64>(stored, 0, 2));
}

SpImageAnalysisState spImageAnalysisStateFromDb(qint64 stored) {
  return static_cast<SpImageAnalysisState>(std::clamp<qint64>(stored, 0, 3));
}

SpSensitivity spSensitivityFromJson(const QJsonValue& value) {
  return static_cast<SpSensitivity>(indexOfName(kSensitivityNames, value, static_cast<int>(SpSensitivity::standard)));
}

SpDuplicateSimilarity spDuplicateSimilarityFromJson(const QJsonValue& value) {
  return static_cast<SpDuplicateSimilarity>(
      indexOfName(kSimilarityNames, value, static_cast<int>(SpDuplicateSimilarity::duplicate)));
}

SpSmartPickSettings SpSmartPickSettings::fromJson(const QJsonObject& o) {
  SpSmartPickSettings s;
  s.closedEyeEnabled = readFlag(o, "closedEyeEnabled", true);
  s.closedEyeSensitivity = spSensitivityFromJson(o.value(QLatin1String("closedEyeSensitivity")));
  s.closedEyeSkipGroupOverN = readFlag(o, "closedEyeSkipGroupOverN", false);
  s.closedEyeGroupPeopleThreshold = readInt(o, "closedEyeGroupPeopleThreshold", 10);
  s.underexposureEnabled = readFlag(o, "underexposureEnabled", true);
  s.underexposureSensitivity = spSensitivityFromJson(o.value(QLatin1String("underexposureSensitivity")));
  s.overexposureEnabled = readFlag(o, "overexposureEnabled", true);
  s.overexposureSensitivity = spSensitivityFromJson(o.value(QLatin1String("overexposureSensitivity")));
  s.blurEnabled = readFlag(o, "blurEnabled", true);
  s.blurSensitivity = spSensitivityFromJson(o.value(QLatin1String("blurSensitivity")));
  s.blurSkipIfAnyFaceClear = readFlag(o, "blurSkipIfAnyFaceClear", false);
  s.duplicateEnabled = readFlag(o, "duplicateEnabled", true);
  s.duplicateSimilarity = spDuplicateSimilarityFromJson(o.value(QLatin1String("duplicateSimilarity")));
  return s;
}

QJsonObject SpSmartPickSettings::toJson() const {
  const auto name = [](const QString& text) { return text.section(QLatin1Char('.'), 1); };
  return {{"closedEyeEnabled", closedEyeEnabled},
          {"closedEyeSensitivity", name(toString(closedEyeSensitivity))},
          {"closedEyeSkipGroupOverN", closedEyeSkipGroupOverN},
          {"closedEyeGroupPeopleThreshold", closedEyeGroupPeopleThreshold},
          {"underexposureEnabled", underexposureEnabled},
          {"underexposureSensitivity", name(toString(underexposureSensitivity))},
          {"overexposureEnabled", overexposureEnabled},
          {"overexposureSensitivity", name(toString(overexposureSensitivity))},
          {"blurEnabled", blurEnabled},
          {"blurSensitivity", name(toString(blurSensitivity))},
          {"blurSkipIfAnyFaceClear", blurSkipIfAnyFaceClear},
          {"duplicateEnabled", duplicateEnabled},
          {"duplicateSimilarity", name(toString(duplicateSimilarity))}};
}

bool SpImage::hasIssue(SpExportMarkKind kind) const {
  switch (kind) {
    case SpExportMarkKind::normal: return !isNormal();
    case SpExportMarkKind::closedEye: return mClosedEye || aiClosedEye;
    case SpExportMarkKind::blur: return mBlur || aiBlur;
    case SpExportMarkKind::overexposure: return mOverexposure || aiOverexposure;
    case SpExportMarkKind::underexposure: return mUnderexposure || aiUnderexposure;
    case SpExportMarkKind::duplicate: return mDuplicate || aiDuplicate;
  }
  return false;
}

bool SpImage::isNormal() const {
  return !(mClosedEye || mBlur || mOverexposure || mUnderexposure || mDuplicate || aiClosedEye || aiBlur ||
           aiOverexposure || aiUnderexposure || aiDuplicate);
}

SpSmartPickSettings SpProject::settings() const {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(settingsJson.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  try {
    return SpSmartPickSettings::fromJson(doc.object());
  } catch (const std::exception&) {
    return {};
  }
}

bool SpImageExportMarks::matchesExportSelection(const SpImage& image, const QSet<SpExportMarkKind>& selection) {
  if (selection.isEmpty()) return false;
  const bool matchesOne = std::any_of(selection.cbegin(), selection.cend(), [&](SpExportMarkKind kind) {
    return kind == SpExportMarkKind::normal ? image.isNormal() : image.hasIssue(kind);
  });
  if (!matchesOne) return false;
  for (SpExportMarkKind kind : kIssueKinds) {
    if (!selection.contains(kind) && image.hasIssue(kind)) return false;
  }
  return true;
}

}  // namespace zv
