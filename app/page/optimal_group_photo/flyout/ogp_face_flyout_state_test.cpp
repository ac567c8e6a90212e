/*
 * Checks the flyout's working state and the expression slider table without widgets or a database.
 * Stored rows go in through fromStored, changes through edit and the tab setters, and the tests
 * read back the tabs, the values and the dirty and confirm answers. Tables of named cases cover
 * the clamping and the tolerances on both sides of their limits. The slider tests walk the key
 * table and write a control by its key to see that it reaches its own field.
 */
#include <gtest/gtest.h>

#include <limits>

#include "data/optimal_group_photo/ogp_defaults.h"
#include "page/optimal_group_photo/flyout/ogp_expression_slider_defs.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout_state.h"

namespace zv::ogp {
namespace {

// Fields other than the mode keep the row type's defaults, and these differ from the flyout's:
// identity enhancement is off in such a row but on in a fresh OgpFaceFlyoutValues.
OgpReplacementWeights ogpStoredWeights(int mode) {
  OgpReplacementWeights w;
  w.fusionMode = mode;
  return w;
}

TEST(OgpFaceFlyoutState, OpensFromTheStoredRow) {
  struct Case {
    const char* name;
    std::optional<OgpReplacementWeights> weights;
    std::optional<qint64> source;
    int fusionTab, expressionTab;
    OgpFaceFlyoutValues expected;
  };
  OgpReplacementWeights direct = ogpStoredWeights(1);
  direct.replaceEyesOnly = true;
  direct.identityEnhance = false;
  direct.expressionWeight = 3;  // out of range as stored: clamped
  direct.faceSharpenAmount = -1;
  direct.replaceRange = 60;  // a legacy percentage
  OgpReplacementWeights edit = ogpStoredWeights(2);
  edit.expressionControlsJson = QStringLiteral(R"({"smile":0.5,"wink":4,"crop_factor":2.6})");
  OgpReplacementWeights outOfRangeMode = ogpStoredWeights(7);

  // With no stored row the values are the struct's own defaults, identity enhancement included.
  OgpFaceFlyoutValues fresh;
  OgpFaceFlyoutValues directValues;
  directValues.eyesOnly = true;
  directValues.identityEnhance = false;
  // The stored 3 is cut to the upper limit 1, and the sharpness of -1 below it to 0.
  directValues.expressionFollow = 1;
  directValues.faceSharpness = 0;
  directValues.replaceRange = ogpNormalizeCropScale(60.0);
  directValues.sourceFaceId = 9;
  OgpFaceFlyoutValues editValues;
  editValues.identityEnhance = false;
  editValues.sourceFaceId = 5;
  editValues.controls.smile = 0.5f;
  // The JSON key "wink" is read into winkRight; the left eye's control keeps its default.
  editValues.controls.winkRight = 4;
  editValues.controls.cropFactor = 2.6f;
  // Mode 7 becomes 2, so this row opens in the editor although it holds no controls text, and the
  // controls stay at their defaults.
  OgpFaceFlyoutValues clampedMode;
  clampedMode.identityEnhance = false;

  const Case cases[] = {
      {"no stored row", std::nullopt, std::nullopt, 0, 0, fresh},
      {"direct, eyes only", direct, 9, 1, 0, directValues},
      {"expression edit", edit, 5, 0, 1, editValues},
      {"mode above 2 reads as expression edit", outOfRangeMode, std::nullopt, 0, 1, clampedMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OgpFaceFlyoutState s = OgpFaceFlyoutState::fromStored(c.weights, c.source);
    EXPECT_EQ(s.fusionTab(), c.fusionTab);
    EXPECT_EQ(s.expressionTab(), c.expressionTab);
    const OgpFaceFlyoutValues& v = s.values();
    EXPECT_DOUBLE_EQ(v.expressionFollow, c.expected.expressionFollow);
    EXPECT_DOUBLE_EQ(v.faceSharpness, c.expected.faceSharpness);
    EXPECT_DOUBLE_EQ(v.replaceRange, c.expected.replaceRange);
    EXPECT_EQ(v.eyesOnly, c.expected.eyesOnly);
    EXPECT_EQ(v.identityEnhance, c.expected.identityEnhance);
    EXPECT_EQ(v.sourceFaceId, c.expected.sourceFaceId);
    EXPECT_FALSE(ogpExpressionControlsDirty(v.controls, c.expected.controls));
    // Also holds for mode 2, where the fusion tab (0) differs from the stored mode: the editor is
    // shown, and its rule does not compare modes.
    EXPECT_FALSE(s.dirty()) << "nothing changed yet";
  }
}

TEST(OgpFaceFlyoutState, StoredControlsThatAreNoJsonObjectGiveTheDefaults) {
  // These fail at different steps: blank text before parsing, broken text in the parser, an array
  // for not being an object, and "wide" as a value that is no number while the object itself is
  // valid.
  for (const char* text : {"", "   ", "not json", "[1,2]", "42", R"({"smile":"wide"})", R"({"smile":)"}) {
    SCOPED_TRACE(text);
    const OgpExpressionControls c = parseExprControls(QString::fromUtf8(text));
    EXPECT_FALSE(ogpExpressionControlsDirty(c, defaultOgpExpressionControls()));
  }
  EXPECT_FALSE(ogpExpressionControlsDirty(parseExprControls(std::nullopt), defaultOgpExpressionControls()));
  // The counterpart to the failures above: a valid object does change the control it names.
  EXPECT_FLOAT_EQ(parseExprControls(QStringLiteral(R"({"aaa":30})")).aaa, 30.0f);
}

TEST(OgpFaceFlyoutState, DirtyRuleAndConfirm) {
  struct Case {
    const char* name;
    std::optional<OgpReplacementWeights> stored;
    std::optional<qint64> source;
    std::function<void(OgpFaceFlyoutState&)> change;
    bool dirty, canConfirm;
  };
  const OgpReplacementWeights smart = ogpStoredWeights(0);
  const OgpReplacementWeights edit = ogpStoredWeights(2);
  // The smart and edit rows come with a source face, so there canConfirm follows dirty alone. The
  // rows without one show the difference: moved sharpness is dirty but cannot be confirmed in the
  // donor view, while a moved control in the editor can. The steps lie on both sides of the
  // limits, such as 5e-7 and 2e-6 around 1e-6.
  const Case cases[] = {
      {"untouched", std::nullopt, std::nullopt, [](OgpFaceFlyoutState&) {}, false, false},
      {"a donor picked", std::nullopt, std::nullopt, [](OgpFaceFlyoutState& s) { s.edit().sourceFaceId = 4; }, true, true},
      {"sharpness moved without a donor", std::nullopt, std::nullopt,
       [](OgpFaceFlyoutState& s) { s.edit().faceSharpness = 0.5; }, true, false},
      {"sharpness within 1e-9", smart, 4, [](OgpFaceFlyoutState& s) { s.edit().faceSharpness += 5e-10; }, false, false},
      {"range within 1e-6", smart, 4, [](OgpFaceFlyoutState& s) { s.edit().replaceRange += 5e-7; }, false, false},
      {"range beyond 1e-6", smart, 4, [](OgpFaceFlyoutState& s) { s.edit().replaceRange += 2e-6; }, true, true},
      {"eyes only", smart, 4, [](OgpFaceFlyoutState& s) { s.edit().eyesOnly = true; }, true, true},
      {"identity enhancement", smart, 4, [](OgpFaceFlyoutState& s) { s.edit().identityEnhance = true; }, true, true},
      {"other tab than the stored mode", smart, 4, [](OgpFaceFlyoutState& s) { s.setFusionTab(1); }, true, true},
      {"stored edit shown as donor view", edit, 7, [](OgpFaceFlyoutState& s) { s.setExpressionTab(0); }, true, true},
      {"editor: a control beyond 1e-6", edit, 7,
       [](OgpFaceFlyoutState& s) { s.edit().controls.smile = 2e-6f; }, true, true},
      {"editor: a control within 1e-6", edit, 7,
       [](OgpFaceFlyoutState& s) { s.edit().controls.smile = 5e-7f; }, false, false},
      {"editor: replacement values do not count", edit, 7,
       [](OgpFaceFlyoutState& s) { s.edit().expressionFollow = 0.3; }, false, false},
      {"editor without a source face", std::nullopt, std::nullopt,
       [](OgpFaceFlyoutState& s) {
         // The tab comes first in meaning: in the donor view a moved blink would not count as a
         // change at all.
         s.setExpressionTab(1);
         s.edit().controls.blink = 3;
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OgpFaceFlyoutState s = OgpFaceFlyoutState::fromStored(c.stored, c.source);
    c.change(s);
    EXPECT_EQ(s.dirty(), c.dirty);
    EXPECT_EQ(s.canConfirm(), c.canConfirm);
  }
}

TEST(OgpFaceFlyoutState, DirectToSmartTurnsIdentityBackOnAndTheWayBackKeepsIt) {
  OgpReplacementWeights direct = ogpStoredWeights(1);
  direct.identityEnhance = false;
  OgpFaceFlyoutState s = OgpFaceFlyoutState::fromStored(direct, 3);
  // The lock needs the smart tab as well as identity enhancement, and this row has neither.
  EXPECT_FALSE(s.replacementSlidersLocked()) << "the direct view has no weight sliders to lock";
  s.setFusionTab(0);
  EXPECT_TRUE(s.values().identityEnhance);
  EXPECT_TRUE(s.replacementSlidersLocked());
  // Going from smart to direct has no side effect, so the value switched on above survives.
  s.setFusionTab(1);
  EXPECT_TRUE(s.values().identityEnhance);
  s.edit().identityEnhance = false;
  // If the present tab were not ignored, a repeated tap could undo the choice made just before.
  s.setFusionTab(1);  // the present tab: ignored
  EXPECT_FALSE(s.values().identityEnhance);
}

TEST(OgpFaceFlyoutState, AppliedValuesBecomeTheBaselines) {
  OgpFaceFlyoutState s = OgpFaceFlyoutState::fromStored(std::nullopt, std::nullopt);
  s.edit().sourceFaceId = 8;
  s.edit().expressionFollow = 0.4;
  s.setFusionTab(1);
  // The fusion tab is 1 here, so 1 becomes the baseline mode and the picked face and follow weight
  // become baselines too.
  s.markReplacementApplied();
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(s.baselineFusionMode(), 1);
  s.setExpressionTab(1);
  // The earlier apply left the controls' baseline alone, so this move is what makes the editor
  // dirty.
  s.edit().controls.smile = 1;
  EXPECT_TRUE(s.dirty());
  s.markExpressionEditApplied();
  EXPECT_FALSE(s.dirty());
  EXPECT_EQ(s.baselineFusionMode(), 2);
}

TEST(OgpExpressionSliders, EveryKeyOfTheTableReachesItsOwnControl) {
  const QList<OgpExpressionSliderDef> defs = kOgpExpressionEditSliders();
  ASSERT_EQ(defs.size(), 14);
  QSet<QString> keys;
  for (const OgpExpressionSliderDef& d : defs) {
    SCOPED_TRACE(d.key.toStdString());
    keys.insert(d.key);
    EXPECT_LE(d.min, d.defaultValue);
    EXPECT_LE(d.defaultValue, d.max);
    // Starting from the defaults and moving one control to its maximum shows both that the key is
    // written and, in the loop below, that no other key shares its field.
    const OgpExpressionControls moved = writeExpressionControlValue(defaultOgpExpressionControls(), d.key, d.max);
    EXPECT_FLOAT_EQ(float(readExpressionControlValue(moved, d.key)), float(d.max));
    // Only this control moved.
    for (const OgpExpressionSliderDef& other : defs) {
      if (other.key == d.key) continue;
      EXPECT_EQ(readExpressionControlValue(moved, other.key),
                readExpressionControlValue(defaultOgpExpressionControls(), other.key));
    }
  }
  // A set drops repeated keys, so 14 entries prove that the 14 rows have distinct keys.
  EXPECT_EQ(keys.size(), 14);
  // A key outside the table reads as 0 and does not fail.
  EXPECT_EQ(readExpressionControlValue(defaultOgpExpressionControls(), QStringLiteral("nose")), 0.0);
}

TEST(OgpExpressionSliders, WhichPreviewAControlSetNeedsAndWhenItDiffers) {
  struct Case {
    const char* name;
    std::function<void(OgpExpressionControls&)> change;
    bool needsModel, differsFromDefaults;
  };
  // The two questions have different limits. Needing the model is an exact test against 0, so a
  // smile of 1e-7 needs it, yet it is within 1e-6 of the default and counts as no difference. The
  // crop factor is the reverse: 2.6 differs from the default but needs no model. NaN needs the
  // model and still does not count as different.
  const Case cases[] = {
      {"defaults", [](OgpExpressionControls&) {}, false, false},
      {"crop factor only", [](OgpExpressionControls& c) { c.cropFactor = 2.6f; }, false, true},
      {"smile 1e-7", [](OgpExpressionControls& c) { c.smile = 1e-7f; }, true, false},
      {"blink 2e-6", [](OgpExpressionControls& c) { c.blink = 2e-6f; }, true, true},
      {"wink back to exactly 0", [](OgpExpressionControls& c) { c.winkLeft = 0; }, false, false},
      {"NaN", [](OgpExpressionControls& c) { c.eee = std::numeric_limits<float>::quiet_NaN(); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OgpExpressionControls controls = defaultOgpExpressionControls();
    c.change(controls);
    EXPECT_EQ(ogpExpressionControlsNeedOnnxPreview(controls), c.needsModel);
    EXPECT_EQ(ogpExpressionControlsDirty(controls, defaultOgpExpressionControls()), c.differsFromDefaults);
  }
}

}  // namespace
}  // namespace zv::ogp
