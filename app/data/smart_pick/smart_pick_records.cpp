/*
 * Converts smart-pick rows and settings between their stored form and typed records, and decides
 * which images an export selection covers. Enums travel as integers in the database and as bare
 * names in JSON, and the name tables at the top link the two. Reading is strict for columns a
 * record cannot do without and lenient for optional ones, where NULL becomes an empty optional, 0
 * or false. Settings are kept in the project as JSON text and parsed on request; text that cannot
 * be used yields a default object instead of an error. The export filter builds on the image's own
 * issue and normal tests.
 */
#include "data/smart_pick/smart_pick_records.h"
#include "data/sql_null.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "utils/data_errors.h"

namespace zv {

namespace {

// The position of a name in these tables is the numeric value of its enumerator, so a table and
// its enum must be reordered or extended together.
constexpr std::array<const char*, 3> kSensitivityNames{"weak", "standard", "strong"};
constexpr std::array<const char*, 3> kSimilarityNames{"duplicate", "standard", "similar"};
constexpr std::array<const char*, 3> kSessionNames{"notStarted", "running", "completed"};
constexpr std::array<const char*, 5> kAnalysisNames{"idle", "queued", "analyzing", "done", "failed"};
constexpr std::array<const char*, 6> kFilterNames{"all", "closedEye", "blur", "overexposure", "underexposure",
                                                  "duplicate"};
// Differs from the filter names only in the first entry, normal instead of all.
constexpr std::array<const char*, 6> kExportNames{"normal", "closedEye", "blur", "overexposure", "underexposure",
                                                  "duplicate"};
// The export kinds without normal. matchesExportSelection walks this list to find issues that were
// not selected, so a new issue kind has to be added here too.
constexpr std::array<SpExportMarkKind, 5> kIssueKinds{SpExportMarkKind::closedEye, SpExportMarkKind::blur,
                                                      SpExportMarkKind::overexposure, SpExportMarkKind::underexposure,
                                                      SpExportMarkKind::duplicate};

// Builds "Type.name", for example "SpSensitivity.standard" for index 1. The index is not checked,
// so the value must be a declared enumerator.
template <std::size_t N>
QString named(const char* type, const std::array<const char*, N>& names, int index) {
  return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(names[static_cast<std::size_t>(index)]);
}

// Gives the position of an exactly matching name: "strong" gives 2 in the sensitivity table.
// "Strong", an unknown word or a value that is not a string gives the fallback, without an error.
template <std::size_t N>
int indexOfName(const std::array<const char*, N>& names, const QJsonValue& value, int fallback) {
  if (!value.isString()) return fallback;
  const QString text = value.toString();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == QLatin1String(names[i])) return static_cast<int>(i);
  }
  return fallback;
}

// A missing or null entry means the fallback, but an entry of another type, such as the number 1,
// throws.
bool readFlag(const QJsonObject& object, const char* key, bool fallback) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return fallback;
  if (!value.isBool()) throw StateError(QStringLiteral("智能选片设置 %1 不是布尔值").arg(key));
  return value.toBool();
}

int readInt(const QJsonObject& object, const char* key, int fallback) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return fallback;
  // The clamp on the next statement keeps the cast within the range of int: 3000000000 becomes
  // 2147483647.
  if (!value.isDouble()) throw StateError(QStringLiteral("智能选片设置 %1 不是数字").arg(key));
  // Any number, truncated (12.9 is 12); QJsonValue::toInt rejects fractions.
  return static_cast<int>(std::clamp(std::trunc(value.toDouble()), -2147483648.0, 2147483647.0));
}

bool spIsInteger(const QVariant& v) { return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int; }

// QVariantMap::value gives an invalid variant for an absent key, so a missing column, a NULL and a
// value of another type all end in the same StateError.
qint64 requiredInteger(const QVariantMap& row, const char* column) {
  const QVariant v = row.value(QLatin1String(column));
  if (!spIsInteger(v)) throw StateError(QStringLiteral("智能选片数据列 %1 不是整数").arg(column));
  return v.toLongLong();
}

// Empty text is accepted; only a missing column, NULL or another type is refused.
QString requiredText(const QVariantMap& row, const char* column) {
  const QVariant v = row.value(QLatin1String(column));
  if (v.typeId() != QMetaType::QString) throw StateError(QStringLiteral("智能选片数据列 %1 不是文本").arg(column));
  return v.toString();
}

// Does not check the type: text that is no number converts to 0 instead of throwing. Only NULL or
// a missing column gives an empty optional.
std::optional<qint64> optionalInteger(const QVariantMap& row, const char* column) {
  const QVariant v = row.value(QLatin1String(column));
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toLongLong();
}

qint64 integerOrZero(const QVariantMap& row, const char* column) { return optionalInteger(row, column).value_or(0); }

// NULL and 0 read as false, and any other number, such as 2, as true.
bool flag(const QVariantMap& row, const char* column) { return integerOrZero(row, column) != 0; }


// One value in compact JSON form, escaped as QJsonDocument escapes it.
QString compactJson(const QJsonValue& value) {
  // QJsonDocument takes an array or object at the top level, not a lone value. The value is
  // therefore put into an array and the two brackets are cut off: ["weak"] becomes "weak" with its
  // quotes.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

}  // namespace

// settingsFields cuts these texts at the dot to get the stored name, so the "Type.name" form
// matters beyond display.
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

// Out-of-range numbers move to the nearest state: -1 reads as notStarted and 9 as completed.
SpPickSessionState spPickSessionStateFromDb(qint64 stored) {
  return static_cast<SpPickSessionState>(std::clamp<qint64>(stored, 0, 2));
}

SpImageAnalysisState spImageAnalysisStateFromDb(qint64 stored) {
  // 4 is the failed state added after 0..3; unknown values above read as done.
  if (stored == static_cast<qint64>(SpImageAnalysisState::failed)) return SpImageAnalysisState::failed;
  // Negative numbers read as idle. The failed value has to be tested before this line, since the
  // clamp would turn 4 into 3, which is done.
  return static_cast<SpImageAnalysisState>(std::clamp<qint64>(stored, 0, 3));
}

SpSensitivity spSensitivityFromJson(const QJsonValue& value) {
  return static_cast<SpSensitivity>(indexOfName(kSensitivityNames, value, static_cast<int>(SpSensitivity::standard)));
}

SpDuplicateSimilarity spDuplicateSimilarityFromJson(const QJsonValue& value) {
  // The fallback is duplicate, the first name, and not standard as for the sensitivities.
  return static_cast<SpDuplicateSimilarity>(
      indexOfName(kSimilarityNames, value, static_cast<int>(SpDuplicateSimilarity::duplicate)));
}

// An empty object gives the fallbacks: the five checks enabled, both skip options off and a people
// threshold of 10. Unknown enum names are replaced silently, but a flag or number of the wrong
// type throws StateError, which settings() catches.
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

namespace {

// The settings' fields in their stored order.
std::array<std::pair<const char*, QJsonValue>, 13> settingsFields(const SpSmartPickSettings& s) {
  // Keeps the part after the dot, so "SpSensitivity.weak" is stored as "weak", the form that
  // indexOfName compares with.
  const auto name = [](const QString& text) { return QJsonValue(text.section(QLatin1Char('.'), 1)); };
  return {{{"closedEyeEnabled", s.closedEyeEnabled},
           {"closedEyeSensitivity", name(toString(s.closedEyeSensitivity))},
           {"closedEyeSkipGroupOverN", s.closedEyeSkipGroupOverN},
           {"closedEyeGroupPeopleThreshold", s.closedEyeGroupPeopleThreshold},
           {"underexposureEnabled", s.underexposureEnabled},
           {"underexposureSensitivity", name(toString(s.underexposureSensitivity))},
           {"overexposureEnabled", s.overexposureEnabled},
           {"overexposureSensitivity", name(toString(s.overexposureSensitivity))},
           {"blurEnabled", s.blurEnabled},
           {"blurSensitivity", name(toString(s.blurSensitivity))},
           {"blurSkipIfAnyFaceClear", s.blurSkipIfAnyFaceClear},
           {"duplicateEnabled", s.duplicateEnabled},
           {"duplicateSimilarity", name(toString(s.duplicateSimilarity))}}};
}

}  // namespace

// QJsonObject keeps its keys sorted, so the stored order is lost here. Use toJsonText where the
// order of the fields matters.
QJsonObject SpSmartPickSettings::toJson() const {
  QJsonObject out;
  for (const auto& [key, value] : settingsFields(*this)) out.insert(QLatin1String(key), value);
  return out;
}

// Writes the object by hand to keep the order of settingsFields. The keys are plain names that
// need no escaping; values go through compactJson.
QString SpSmartPickSettings::toJsonText() const {
  const auto fields = settingsFields(*this);
  QString out = QStringLiteral("{");
  for (const auto& [key, value] : fields) {
    // The text is just the opening brace before the first field, so a comma is added from the
    // second field on.
    if (out.size() > 1) out += QLatin1Char(',');
    out += QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":") + compactJson(value);
  }
  return out + QLatin1Char('}');
}

// Throws StateError when id, project_id, created_at or path is missing or has the wrong type. The
// size columns may be NULL, and the ten marks and the state fall back to 0.
SpImage SpImage::fromMap(const QVariantMap& row) {
  SpImage image;
  image.id = requiredInteger(row, "id");
  // The results of these two calls are dropped on purpose: they only make a row with a bad
  // project_id or created_at fail.
  requiredInteger(row, "project_id");
  requiredInteger(row, "created_at");
  image.path = requiredText(row, "path");
  image.width = optionalInteger(row, "width");
  image.height = optionalInteger(row, "height");
  image.fileSize = optionalInteger(row, "file_size");
  image.mClosedEye = flag(row, "m_closed_eye");
  image.mBlur = flag(row, "m_blur");
  image.mOverexposure = flag(row, "m_overexposure");
  image.mUnderexposure = flag(row, "m_underexposure");
  image.mDuplicate = flag(row, "m_duplicate");
  image.aiClosedEye = flag(row, "ai_closed_eye");
  image.aiBlur = flag(row, "ai_blur");
  image.aiOverexposure = flag(row, "ai_overexposure");
  image.aiUnderexposure = flag(row, "ai_underexposure");
  image.aiDuplicate = flag(row, "ai_duplicate");
  image.analysisState = spImageAnalysisStateFromDb(integerOrZero(row, "analysis_state"));
  return image;
}

// An issue counts when either of its two flags, m or ai, is set. For normal the meaning is
// reversed: the answer is true when the image is not normal.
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
  // A failed image is not normal even with no flag set. The other states are not looked at, so an
  // idle image without flags counts as normal.
  if (analysisState == SpImageAnalysisState::failed) return false;
  return !(mClosedEye || mBlur || mOverexposure || mUnderexposure || mDuplicate || aiClosedEye || aiBlur ||
           aiOverexposure || aiUnderexposure || aiDuplicate);
}

SpProject SpProject::fromMap(const QVariantMap& row) {
  SpProject p;
  p.id = requiredInteger(row, "id");
  p.name = requiredText(row, "name");
  const QVariant description = row.value(QStringLiteral("description"));
  // NULL leaves the optional empty, which keeps "no description" apart from an empty one; toMap
  // writes it back as NULL.
  if (description.isValid() && !description.isNull()) p.description = description.toString();
  p.path = requiredText(row, "path");
  p.createdAt = requiredInteger(row, "created_at");
  p.updatedAt = requiredInteger(row, "updated_at");
  const QVariant settings = row.value(QStringLiteral("settings_json"));
  // A missing text becomes "{}", which settings() then parses into the fallback values of
  // fromJson.
  p.settingsJson = settings.isValid() && !settings.isNull() ? settings.toString() : QStringLiteral("{}");
  p.totalPhotoCount = static_cast<int>(integerOrZero(row, "total_photo_count"));
  p.normalPhotoCount = static_cast<int>(integerOrZero(row, "normal_photo_count"));
  p.pickSessionState = spPickSessionStateFromDb(integerOrZero(row, "pick_session_state"));
  p.pickStartedAt = optionalInteger(row, "pick_started_at");
  p.pickCompletedAt = optionalInteger(row, "pick_completed_at");
  return p;
}

// Uses the column names that fromMap reads, so the two must change together. The session state is
// written as its number.
QVariantMap SpProject::toMap() const {
  return {{"id", id},
          {"name", name},
          {"description", description ? QVariant(*description) : QVariant()},
          {"path", path},
          {"settings_json", settingsJson},
          {"created_at", createdAt},
          {"updated_at", updatedAt},
          {"total_photo_count", totalPhotoCount},
          {"normal_photo_count", normalPhotoCount},
          {"pick_session_state", static_cast<int>(pickSessionState)},
          {"pick_started_at", sqlOrNull(pickStartedAt)},
          {"pick_completed_at", sqlOrNull(pickCompletedAt)}};
}

// Copies the whole project, replaces the fields that are set in changes and always takes the new
// update time. Counts, session state and description cannot be changed this way.
SpProject SpProject::copyWith(qint64 newUpdatedAt, const Changes& changes) const {
  SpProject p = *this;
  p.updatedAt = newUpdatedAt;
  if (changes.name) p.name = *changes.name;
  if (changes.path) p.path = *changes.path;
  if (changes.settingsJson) p.settingsJson = *changes.settingsJson;
  return p;
}

// Does not throw for unusable text. Broken JSON or a top-level array gives a default object, and
// so does one field of the wrong type: {"blurEnabled":1,"blurSensitivity":"weak"} loses the "weak"
// as well.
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

// An image must have at least one selected kind and no issue outside the selection. With closedEye
// and blur set, it fails for {closedEye} because blur is not selected, and passes for {closedEye,
// blur}. An empty selection matches nothing.
bool SpImageExportMarks::matchesExportSelection(const SpImage& image, const QSet<SpExportMarkKind>& selection) {
  if (selection.isEmpty()) return false;
  const bool matchesOne = std::any_of(selection.cbegin(), selection.cend(), [&](SpExportMarkKind kind) {
    // Normal is tested through isNormal, because hasIssue(normal) answers the opposite question.
    return kind == SpExportMarkKind::normal ? image.isNormal() : image.hasIssue(kind);
  });
  // A failed image without flags is neither normal nor has one of the listed issues, so it stops
  // here for any selection.
  if (!matchesOne) return false;
  for (SpExportMarkKind kind : kIssueKinds) {
    if (!selection.contains(kind) && image.hasIssue(kind)) return false;
  }
  return true;
}

}  // namespace zv
