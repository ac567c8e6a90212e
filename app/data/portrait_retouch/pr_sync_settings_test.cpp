/*
 * Checks the sync switches and the merge they control. The main technique is to merge a source
 * that differs from the target in every field, then list the fields that changed; that list shows
 * what a switch copies. Running it per switch and again with all switches on proves that the
 * groups neither overlap nor leave out more than the brows and eyes. A last test uses hand-picked
 * values to show which photo wins for crop, grain and body skin.
 */
#include "data/portrait_retouch/pr_sync_settings.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

// Every field of the source differs from the target's: the source holds
// position + 1 (lists: their own), the target the defaults.
PrAdjustState distinctSource() {
  // Numbers are 1000 plus the 1-based position, so the first field, flawRemovalDegree, gets 1001.
  // Distinct values also expose a field filled from the wrong neighbour.
  PrAdjustEdit edit;
  int n = 0;
  for (const PrFieldInfo& f : prAdjustFields()) {
    ++n;
    switch (f.kind) {
      case PrFieldKind::Double:
        edit.setDouble(PrDouble(f.slot), 1000 + n);
        break;
      case PrFieldKind::Int:
        edit.setInt(PrInt(f.slot), 1000 + n);
        break;
      case PrFieldKind::Bool:
        // A flag has just two values, so the opposite of its default is the one that differs.
        edit.setBool(PrBool(f.slot), !f.defaultBool);
        break;
      case PrFieldKind::List:
        // The middle point's second coordinate carries the position: curveBluePoints, at 112, gets
        // 0.112, which keeps the five curves distinct from one another.
        edit.setList(PrList(f.slot), std::vector<double>{0, 0, 0.5, double(n) / 1000, 1, 1});
        break;
    }
  }
  return PrAdjustState().copyWith(edit);
}

bool fieldEqual(const PrFieldInfo& f, const PrAdjustState& a, const PrAdjustState& b) {
  // A slot counts within its own kind, so the kind has to choose the accessor before the slot
  // means anything.
  switch (f.kind) {
    case PrFieldKind::Double:
      return a.doubleAt(PrDouble(f.slot)) == b.doubleAt(PrDouble(f.slot));
    case PrFieldKind::Int:
      return a.intAt(PrInt(f.slot)) == b.intAt(PrInt(f.slot));
    case PrFieldKind::Bool:
      return a.boolAt(PrBool(f.slot)) == b.boolAt(PrBool(f.slot));
    case PrFieldKind::List:
      return PrAdjustState::sameList(*a.listAt(PrList(f.slot)), *b.listAt(PrList(f.slot)));
  }
  return false;
}

// The names of the fields the merge changed; each took the source's value
// (the two body mirrors the source's face value).
QStringList copiedFields(const PrSyncSettings& settings) {
  const PrAdjustState source = distinctSource();
  const PrAdjustState target;
  const PrAdjustState merged = prMergeSyncState(source, target, settings);
  QStringList out;
  for (const PrFieldInfo& f : prAdjustFields()) {
    // An unchanged field counts as not copied. This is reliable because the source differs from
    // the target everywhere; a field with equal values on both sides would be missed.
    if (fieldEqual(f, merged, target)) continue;
    const QString name = QString::fromLatin1(f.name);
    out.append(name);
    if (name == QStringLiteral("flawRemovalBodyDegree")) {
      // The merge overwrites the copied body value with the face value, so the source's own body
      // degree would be the wrong expectation. EXPECT is used because the ASSERT macros cannot
      // appear in a function that returns a value.
      EXPECT_EQ(merged.flawRemovalBodyDegree(), source.flawRemovalDegree());
    } else if (name == QStringLiteral("retouchBodyDegree")) {
      EXPECT_EQ(merged.retouchBodyDegree(), source.retouchDegree());
    } else {
      EXPECT_TRUE(fieldEqual(f, merged, source)) << f.name;
    }
  }
  return out;
}

PrSyncSettings only(std::initializer_list<PrSyncFlag> flags) {
  PrSyncSettings s;
  // A new record starts with the portrait and colour switches on, so all groups are cleared before
  // the wanted flags are set.
  s.setAllPortrait(false);
  s.setAllColor(false);
  s.setAllCrop(false);
  for (PrSyncFlag f : flags) s.set(f, true);
  return s;
}

TEST(PrSyncSettings, DefaultsAndGroupSwitches) {
  PrSyncSettings s;
  EXPECT_TRUE(s.hasAny());
  EXPECT_EQ(s.onCount(PrSyncGroup::portrait), 5);
  EXPECT_EQ(s.onCount(PrSyncGroup::color), 10);
  EXPECT_EQ(s.onCount(PrSyncGroup::crop), 0);
  EXPECT_EQ(PrSyncSettings::groupSize(PrSyncGroup::crop), 2);
  s.setAllPortrait(false);
  s.setAllColor(false);
  // Nothing is left on, as the two crop switches start off; the toggle below therefore turns one
  // on.
  EXPECT_FALSE(s.hasAny());
  s.toggle(PrSyncFlag::rotateFlip);
  EXPECT_TRUE(s.hasAny());
}

TEST(PrSyncSettings, EachSwitchCopiesExactlyItsFields) {
  struct Case {
    PrSyncFlag flag;
    int count;
    const char* first;
    const char* last;
  };
  // Fields counted in state order; the skin switch also fills the two body
  // mirrors from the face degrees (checked below).
  const Case cases[] = {
      {PrSyncFlag::skin, 13, "flawRemovalDegree", "skinPresetDegree"},
      {PrSyncFlag::face, 29, "faceSlimmingDegree", "mouthTiltAdjust"},
      {PrSyncFlag::hair, 5, "hairCrownAdjust", "hairlineAdjust"},
      {PrSyncFlag::retouchDetail, 2, "teethWhiteningDegree", "eyeBrighteningDegree"},
      {PrSyncFlag::body, 11, "aiBodyReshaping", "legSlimming"},
      {PrSyncFlag::whiteBalance, 2, "globalTemperature", "globalTint"},
      {PrSyncFlag::tone, 11, "exposure", "colorSaturation"},
      {PrSyncFlag::curve, 12, "curveHighlights", "curveBluePoints"},
      {PrSyncFlag::hsl, 24, "hslRedHue", "hslMagentaLum"},
      {PrSyncFlag::colorEditor, 6, "ceHueCenter", "ceLumShift"},
      {PrSyncFlag::colorGrading, 14, "cgShadowHue", "colorGradingBalance"},
      {PrSyncFlag::colorDetail, 9, "sharpenAmount", "cnrSmoothness"},
      {PrSyncFlag::grain, 1, "grainAmount", "grainAmount"},
      {PrSyncFlag::lens, 6, "lensDistortion", "lensDefringeGreen"},
      {PrSyncFlag::calibration, 7, "calibShadowTint", "calibBlueSat"},
      {PrSyncFlag::crop, 5, "cropLeft", "cropAngle"},
      {PrSyncFlag::rotateFlip, 3, "cropFlipH", "cropRotation90"},
  };
  int total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(prSyncFlags()[std::size_t(c.flag)].label);
    const QStringList copied = copiedFields(only({c.flag}));
    // Stops the test here if nothing was copied, because front() and back() need a non-empty list.
    ASSERT_FALSE(copied.isEmpty());
    // The count is the summed length of the switch's position ranges. For face, 14 to 31 gives 18
    // and 59 to 69 gives 11, hence 29.
    EXPECT_EQ(copied.size(), c.count);
    EXPECT_EQ(copied.front(), QString::fromLatin1(c.first));
    EXPECT_EQ(copied.back(), QString::fromLatin1(c.last));
    total += int(copied.size());
  }
  // Every field belongs to exactly one switch, but for the 27 of the brows
  // and eyes, which belong to none.
  EXPECT_EQ(total, 187 - 27);
  PrSyncSettings every;
  every.setAllCrop(true);
  const QStringList all = copiedFields(every);
  // One merge with all switches on must reach the same 160. If two switches shared a field, the
  // sum above would count it twice and exceed this number.
  EXPECT_EQ(all.size(), 187 - 27);
  EXPECT_FALSE(all.contains(QStringLiteral("browThicknessLeft")));
  EXPECT_FALSE(all.contains(QStringLiteral("eyePositionLinked")));
}

TEST(PrSyncSettings, MergeKeepsTargetCropByDefaultAndMirrorsBodySkin) {
  const PrAdjustState source = PrAdjustState().copyWith(PrAdjustEdit()
                                                            .flawRemovalDegree(0.7)
                                                            .flawRemovalBodyDegree(0.1)
                                                            .retouchDegree(0.4)
                                                            .retouchBodyDegree(0.2)
                                                            .browTiltLeft(0.3)
                                                            .exposure(1.5)
                                                            .cropLeft(0.2)
                                                            .cropFlipH(true));
  const PrAdjustState target =
      PrAdjustState().copyWith(PrAdjustEdit().cropRight(0.8).cropRotation90(3).cropAngle(5).grainAmount(0.6));
  // Default settings copy skin, tone and grain but leave both crop switches off. The source's body
  // degrees, 0.1 and 0.2, were set apart from its face degrees, 0.7 and 0.4, so the mirrored
  // results can be told from plain copies.
  const PrAdjustState merged = prMergeSyncState(source, target, PrSyncSettings());
  EXPECT_DOUBLE_EQ(merged.flawRemovalBodyDegree(), 0.7);
  EXPECT_DOUBLE_EQ(merged.retouchBodyDegree(), 0.4);
  EXPECT_DOUBLE_EQ(merged.browTiltLeft(), 0);  // brows stay the target's
  EXPECT_DOUBLE_EQ(merged.exposure(), 1.5);
  EXPECT_DOUBLE_EQ(merged.grainAmount(), 0);  // the source's grain
  // The source's 0.2 is not taken; this is the target's own default.
  EXPECT_DOUBLE_EQ(merged.cropLeft(), 0);
  EXPECT_DOUBLE_EQ(merged.cropRight(), 0.8);
  EXPECT_DOUBLE_EQ(merged.cropAngle(), 5);
  EXPECT_EQ(merged.cropRotation90(), 3);
  EXPECT_FALSE(merged.cropFlipH());

  // Only "裁剪": rectangle and angle, not flips and turns.
  const PrAdjustState cropped = prMergeSyncState(source, target, only({PrSyncFlag::crop}));
  EXPECT_DOUBLE_EQ(cropped.cropLeft(), 0.2);
  // A switched-on group brings the source's defaults along too: its untouched right edge of 1 and
  // angle of 0 replace the target's 0.8 and 5.
  EXPECT_DOUBLE_EQ(cropped.cropRight(), 1);
  EXPECT_DOUBLE_EQ(cropped.cropAngle(), 0);
  EXPECT_EQ(cropped.cropRotation90(), 3);
  EXPECT_FALSE(cropped.cropFlipH());
  EXPECT_DOUBLE_EQ(cropped.grainAmount(), 0.6);

  // A plain source with every switch on makes a plain target default again.
  PrSyncSettings all;
  all.setAllCrop(true);
  // This holds because the target's edits, to crop, quarter turns and grain, all lie in switched
  // groups. An edited brow or eye field would survive the merge and make the check fail.
  EXPECT_TRUE(prMergeSyncState(PrAdjustState(), target, all).isSameAsInitial());
}

}  // namespace
}  // namespace zv
