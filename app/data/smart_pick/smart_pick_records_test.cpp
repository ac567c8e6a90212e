/*
 * Checks the smart-pick records on values built in memory, with no database involved. The tests
 * cover three rules: which photos an export selection takes, how settings travel between JSON text
 * and the struct, and how stored integers and names become enum members. Settings are mostly read
 * through SpProject::settings(), so the fallback there is tested together with the parsing beneath
 * it.
 */
#include "data/smart_pick/smart_pick_records.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using K = SpExportMarkKind;

TEST(SmartPickRecords, ExportSelectionTakesOnlyPhotosWithoutUnselectedIssues) {
  SpImage clean;
  SpImage blurred;
  blurred.aiBlur = true;
  // Mixes an analysed mark with a manual one, since either kind counts as an issue. With only blur
  // selected, the closed-eye mark lies outside the selection and rejects the photo; selecting both
  // kinds takes it.
  SpImage blurredClosedEyes = blurred;
  blurredClosedEyes.mClosedEye = true;
  SpImage duplicate;
  duplicate.aiDuplicate = true;
  // No mark is set here, only the state. The photo is therefore neither normal nor an issue of
  // some kind, and even a selection of all six kinds leaves it out.
  SpImage failed;
  failed.analysisState = SpImageAnalysisState::failed;
  const struct {
    const char* name;
    SpImage image;
    QSet<K> selection;
    bool expected;
  } cases[] = {
      {"clean/normal", clean, {K::normal}, true},
      {"clean/blur", clean, {K::blur}, false},
      {"clean/empty", clean, {}, false},
      {"blur/blur", blurred, {K::blur}, true},
      {"blur+eyes/blur", blurredClosedEyes, {K::blur}, false},
      {"blur+eyes/blur+eyes", blurredClosedEyes, {K::blur, K::closedEye}, true},
      {"blur/normal+blur", blurred, {K::normal, K::blur}, true},
      {"clean/normal+blur", clean, {K::normal, K::blur}, true},
      {"dup/dup", duplicate, {K::duplicate}, true},
      {"dup/normal+dup", duplicate, {K::normal, K::duplicate}, true},
      {"dup/normal", duplicate, {K::normal}, false},
      {"failed/normal", failed, {K::normal}, false},
      {"failed/everything", failed, {K::normal, K::closedEye, K::blur, K::overexposure, K::underexposure, K::duplicate},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpImageExportMarks::matchesExportSelection(c.image, c.selection), c.expected);
  }
  EXPECT_TRUE(clean.isNormal());
  EXPECT_FALSE(duplicate.isNormal());
}

TEST(SmartPickRecords, UnreadableSettingsFallBackToDefaults) {
  const SpSmartPickSettings defaults;
  EXPECT_EQ(defaults.closedEyeGroupPeopleThreshold, 10);
  EXPECT_EQ(defaults.duplicateSimilarity, SpDuplicateSimilarity::duplicate);
  // One value of the wrong kind discards the whole object: the text "yes" for a flag makes
  // fromJson throw, and settings() then answers with the defaults.
  for (const char* text : {"[1,2]", "not json", "", R"({"closedEyeEnabled":"yes"})", "{}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SpProject{.settingsJson = QString::fromUtf8(text)}.settings(), defaults);
  }
  // Four of the thirteen keys are given; the others keep their defaults.
  const SpProject custom{.settingsJson = R"({"blurEnabled":false,"blurSensitivity":"strong","duplicateSimilarity":"similar",
                            "closedEyeGroupPeopleThreshold":6})"};
  const SpSmartPickSettings s = custom.settings();
  EXPECT_FALSE(s.blurEnabled);
  EXPECT_EQ(s.blurSensitivity, SpSensitivity::strong);
  EXPECT_EQ(s.duplicateSimilarity, SpDuplicateSimilarity::similar);
  EXPECT_EQ(s.closedEyeGroupPeopleThreshold, 6);
  EXPECT_EQ(SpSmartPickSettings::fromJson(s.toJson()), s);
}

TEST(SmartPickRecords, NamesAndStoredValuesParseWithFallbacks) {
  EXPECT_EQ(spSensitivityFromJson(QJsonValue("strong")), SpSensitivity::strong);
  EXPECT_EQ(spSensitivityFromJson(QJsonValue("Strong")), SpSensitivity::standard);
  // 2 is the position of `strong`, but JSON holds members by name, so a number is not taken as an
  // index.
  EXPECT_EQ(spSensitivityFromJson(QJsonValue(2)), SpSensitivity::standard);
  EXPECT_EQ(spSensitivityFromJson(QJsonValue()), SpSensitivity::standard);
  EXPECT_EQ(spDuplicateSimilarityFromJson(QJsonValue("similar")), SpDuplicateSimilarity::similar);
  // "weak" is a member of the other enum and counts as unknown here.
  EXPECT_EQ(spDuplicateSimilarityFromJson(QJsonValue("weak")), SpDuplicateSimilarity::duplicate);
  EXPECT_EQ(spPickSessionStateFromDb(7), SpPickSessionState::completed);
  EXPECT_EQ(spPickSessionStateFromDb(-1), SpPickSessionState::notStarted);
  // Values past the last state read as done, not as the nearest member, which would be failed (4).
  EXPECT_EQ(spImageAnalysisStateFromDb(9), SpImageAnalysisState::done);
  EXPECT_EQ(toString(SpSensitivity::standard), "SpSensitivity.standard");
  EXPECT_EQ(toString(SpPhotoFilterKind::closedEye), "SpPhotoFilterKind.closedEye");
}

TEST(SmartPickRecords, SettingsTextKeepsFieldOrderAndNumbersTruncate) {
  // Compared as text because the key order matters: toJson() would give the keys sorted, with
  // blurEnabled first.
  EXPECT_EQ(SpSmartPickSettings{}.toJsonText(),
            R"({"closedEyeEnabled":true,"closedEyeSensitivity":"standard","closedEyeSkipGroupOverN":false,)"
            R"("closedEyeGroupPeopleThreshold":10,"underexposureEnabled":true,"underexposureSensitivity":"standard",)"
            R"("overexposureEnabled":true,"overexposureSensitivity":"standard","blurEnabled":true,)"
            R"("blurSensitivity":"standard","blurSkipIfAnyFaceClear":false,"duplicateEnabled":true,)"
            R"("duplicateSimilarity":"duplicate"})");
  EXPECT_EQ(SpSmartPickSettings::fromJson({}), SpSmartPickSettings{});
  // The fraction is cut off, not rounded: 12.9 gives 12, not 13.
  EXPECT_EQ(SpProject{.settingsJson = R"({"closedEyeGroupPeopleThreshold":12.9})"}.settings().closedEyeGroupPeopleThreshold,
            12);
  // A wrong type for an enum falls back for that field alone, unlike a wrong type for a flag,
  // which throws.
  EXPECT_EQ(SpProject{.settingsJson = R"({"duplicateSimilarity":2})"}.settings().duplicateSimilarity,
            SpDuplicateSimilarity::duplicate);
  // Both values differ from the defaults, so the round trip below cannot pass by falling back to
  // them.
  SpSmartPickSettings changed;
  changed.closedEyeGroupPeopleThreshold = 11;
  changed.duplicateSimilarity = SpDuplicateSimilarity::similar;
  EXPECT_NE(changed.toJsonText(), SpSmartPickSettings{}.toJsonText());
  EXPECT_FALSE(changed == SpSmartPickSettings{});
  EXPECT_EQ(SpProject{.settingsJson = changed.toJsonText()}.settings(), changed);
  // 4 is the last valid state and must stay failed; the fallback to done starts at 5.
  EXPECT_EQ(spImageAnalysisStateFromDb(4), SpImageAnalysisState::failed);
}

}  // namespace
}  // namespace zv
