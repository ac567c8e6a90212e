/*
 * Builds the slider tables of the portrait panel and turns slider moves into new adjust states.
 * Each table call makes a fresh list through the small helpers below, which choose the row kind;
 * the kind in turn decides whether the range starts at 0 or at -1. The functions at the end take
 * the current state as const, collect their changes in one PrAdjustEdit and return the result of
 * copyWith, so the caller has to keep the returned state. A pair row sent through the single-value
 * path is treated as a move of its left side.
 */
#include "page/portrait_retouch/panels/portrait/pr_portrait_rows.h"

namespace zv {

namespace {

using Kind = PrSliderRow::Kind;

// Members not set here keep their defaults: no mirror, no default value, no lock reason. For rows
// that are not pairs, right and linked stay value-initialised and name no meaningful field, so
// check isPair() before reading them.
PrSliderRow one(Kind kind, const QString& label, PrDouble field) {
  PrSliderRow r;
  r.kind = kind;
  r.label = label;
  r.field = field;
  return r;
}

// A one-way amount: min() gives 0 for this kind alone.
PrSliderRow param(const QString& label, PrDouble field) { return one(Kind::parameter, label, field); }
// A signed adjustment: min() gives -1, so the value can go to either side of 0.
PrSliderRow bidi(const QString& label, PrDouble field) { return one(Kind::bidirectional, label, field); }

// The left field goes into `field`, so code that reads only `field` sees the left side of the
// pair.
PrSliderRow pair(const QString& label, PrDouble left, PrDouble right, PrBool linked) {
  PrSliderRow r = one(Kind::pair, label, left);
  r.right = right;
  r.linked = linked;
  return r;
}

// Signed like a bidirectional row, because min() returns -1 for every kind except parameter; the
// colours come in track order.
PrSliderRow gradient(const QString& label, PrDouble field, QList<QColor> colors) {
  PrSliderRow r = one(Kind::gradient, label, field);
  r.gradient = std::move(colors);
  return r;
}

}  // namespace

QString prFaceAdjustTabLabel(PrFaceAdjustTab tab) {
  switch (tab) {
    case PrFaceAdjustTab::faceShape:
      return QStringLiteral("脸型");
    case PrFaceAdjustTab::eyebrows:
      return QStringLiteral("眉毛");
    case PrFaceAdjustTab::eyes:
      return QStringLiteral("眼睛");
    case PrFaceAdjustTab::nose:
      return QStringLiteral("鼻子");
    case PrFaceAdjustTab::mouth:
      return QStringLiteral("嘴巴");
  }
  // Reached only by a value outside the enumerators; the label is then a null string.
  return {};
}

QList<PrSliderRow> prSkinRows() {
  PrSliderRow flaw = param(QStringLiteral("祛除瑕疵"), PrDouble::flawRemovalDegree);
  // One slider drives two fields: moving it to 0.4 makes prRowSetValue write 0.4 to
  // flawRemovalDegree and to flawRemovalBodyDegree. What the row shows still comes from the first.
  flaw.mirror = PrDouble::flawRemovalBodyDegree;
  PrSliderRow smooth = param(QStringLiteral("磨皮匀肤"), PrDouble::retouchDegree);
  smooth.mirror = PrDouble::retouchBodyDegree;
  PrSliderRow clarity = param(QStringLiteral("清晰度"), PrDouble::skinClarityDegree);
  // Read from the state's own defaults instead of repeating a number here, so the two cannot drift
  // apart. The other rows leave defaultValue unset.
  clarity.defaultValue = PrAdjustState::defaults().skinClarityDegree();
  return {flaw,
          smooth,
          clarity,
          param(QStringLiteral("肤色美白"), PrDouble::skinWhiteningDegree),
          param(QStringLiteral("肤色透亮"), PrDouble::skinBrightnessDegree),
          param(QStringLiteral("肤色统一"), PrDouble::skinToneUnifyBodyDegree),
          gradient(QStringLiteral("肤色色温"), PrDouble::skinTemperature,
                   {QColor(0x2C, 0x2C, 0x88), QColor(0x80, 0x80, 0x80), QColor(0xB7, 0xB7, 0x60)}),
          gradient(QStringLiteral("肤色色调"), PrDouble::skinTint,
                   {QColor(0x4B, 0x85, 0x3D), QColor(0x80, 0x80, 0x80), QColor(0x72, 0x37, 0x78)})};
}

// The volume row carries its own link flag; the two rows around it are single signed values.
QList<PrSliderRow> prHairRows() {
  return {bidi(QStringLiteral("颅顶调整"), PrDouble::hairCrownAdjust),
          pair(QStringLiteral("发量调整"), PrDouble::hairVolumeLeft, PrDouble::hairVolumeRight, PrBool::hairVolumeLinked),
          bidi(QStringLiteral("发际线"), PrDouble::hairlineAdjust)};
}

QList<PrSliderRow> prDetailRows() {
  return {param(QStringLiteral("牙齿美白"), PrDouble::teethWhiteningDegree),
          param(QStringLiteral("眼睛提亮"), PrDouble::eyeBrighteningDegree)};
}

QList<PrSliderRow> prBodyRows() {
  PrSliderRow ai = param(QStringLiteral("AI美型"), PrDouble::aiBodyReshaping);
  // The lock is only data in the row: prRowSetValue writes the field without looking at
  // lockReason, so the widget that shows the row has to do the disabling.
  ai.lockReason = QStringLiteral("暂不可用：AI美型所需的人体形变模型尚无可用权重，调节不会改变照片。");
  // The helper chosen sets the range for each entry: neckLengthAdjust can go down to -1, while
  // neckSlimming starts at 0.
  return {ai,
          bidi(QStringLiteral("小头"), PrDouble::headShrinkAdjust),
          bidi(QStringLiteral("脖子长度"), PrDouble::neckLengthAdjust),
          param(QStringLiteral("瘦脖子"), PrDouble::neckSlimming),
          param(QStringLiteral("瘦手臂"), PrDouble::armSlimming),
          param(QStringLiteral("瘦腰"), PrDouble::waistSlimming),
          bidi(QStringLiteral("腰部长度"), PrDouble::waistLengthAdjust),
          bidi(QStringLiteral("上身长度"), PrDouble::upperBodyLengthAdjust),
          param(QStringLiteral("增高"), PrDouble::legLengthening),
          param(QStringLiteral("瘦腿"), PrDouble::legSlimming),
          param(QStringLiteral("长腿"), PrDouble::longLegs)};
}

// Labels repeat between tabs (大小 appears under eyes, nose and mouth), so identify a row by its
// field and not by its text.
QList<PrSliderRow> prFaceRows(PrFaceAdjustTab tab) {
  switch (tab) {
    case PrFaceAdjustTab::faceShape:
      // The first row is the only one in this tab that starts at 0; the others are signed.
      return {param(QStringLiteral("瘦脸"), PrDouble::faceSlimmingDegree),
              pair(QStringLiteral("颧骨"), PrDouble::cheekboneLeft, PrDouble::cheekboneRight, PrBool::cheekboneLinked),
              pair(QStringLiteral("下颌"), PrDouble::jawlineLeft, PrDouble::jawlineRight, PrBool::jawlineLinked),
              bidi(QStringLiteral("脸宽"), PrDouble::faceWidthAdjust),
              bidi(QStringLiteral("小脸"), PrDouble::smallFaceAdjust),
              bidi(QStringLiteral("短脸"), PrDouble::faceShortAdjust),
              bidi(QStringLiteral("中庭"), PrDouble::middleFaceAdjust),
              bidi(QStringLiteral("人中"), PrDouble::philtrumAdjust),
              bidi(QStringLiteral("下庭"), PrDouble::lowerFaceAdjust),
              bidi(QStringLiteral("下巴"), PrDouble::chinTuckAdjust),
              bidi(QStringLiteral("下巴长短"), PrDouble::chinLengthAdjust),
              pair(QStringLiteral("尖下巴"), PrDouble::pointedChinLeft, PrDouble::pointedChinRight,
                   PrBool::pointedChinLinked)};
    case PrFaceAdjustTab::eyebrows:
      // Every eyebrow row is a pair with a separate link flag, so unlinking the thickness leaves
      // the tilt linked or unlinked as it was.
      return {pair(QStringLiteral("粗细"), PrDouble::browThicknessLeft, PrDouble::browThicknessRight,
                   PrBool::browThicknessLinked),
              pair(QStringLiteral("眉距"), PrDouble::browDistanceLeft, PrDouble::browDistanceRight,
                   PrBool::browDistanceLinked),
              pair(QStringLiteral("倾斜"), PrDouble::browTiltLeft, PrDouble::browTiltRight, PrBool::browTiltLinked),
              pair(QStringLiteral("形状"), PrDouble::browShapeLeft, PrDouble::browShapeRight, PrBool::browShapeLinked),
              pair(QStringLiteral("位置"), PrDouble::browPositionLeft, PrDouble::browPositionRight,
                   PrBool::browPositionLinked)};
    case PrFaceAdjustTab::eyes:
      return {pair(QStringLiteral("大小"), PrDouble::eyeSizeLeft, PrDouble::eyeSizeRight, PrBool::eyeSizeLinked),
              pair(QStringLiteral("眼距"), PrDouble::eyeDistanceLeft, PrDouble::eyeDistanceRight,
                   PrBool::eyeDistanceLinked),
              pair(QStringLiteral("倾斜"), PrDouble::eyeTiltLeft, PrDouble::eyeTiltRight, PrBool::eyeTiltLinked),
              pair(QStringLiteral("位置"), PrDouble::eyePositionLeft, PrDouble::eyePositionRight,
                   PrBool::eyePositionLinked)};
    case PrFaceAdjustTab::nose:
      return {bidi(QStringLiteral("大小"), PrDouble::noseSizeAdjust),
              bidi(QStringLiteral("鼻高"), PrDouble::noseHeightAdjust),
              bidi(QStringLiteral("左右"), PrDouble::noseLrAdjust),
              bidi(QStringLiteral("鼻梁"), PrDouble::noseBridgeAdjust),
              bidi(QStringLiteral("鼻翼"), PrDouble::noseAlaAdjust),
              bidi(QStringLiteral("鼻尖"), PrDouble::noseTipAdjust)};
    case PrFaceAdjustTab::mouth:
      return {bidi(QStringLiteral("大小"), PrDouble::mouthSizeAdjust),
              bidi(QStringLiteral("嘴宽"), PrDouble::mouthWidthAdjust),
              bidi(QStringLiteral("上下"), PrDouble::mouthUdAdjust),
              bidi(QStringLiteral("左右"), PrDouble::mouthLrAdjust),
              bidi(QStringLiteral("倾斜"), PrDouble::mouthTiltAdjust)};
  }
  // A value outside the enumerators gives an empty list, so no rows at all.
  return {};
}

// Stores v as it comes, without clamping it to the range of the row; the caller must pass a value
// within range.
PrAdjustState prRowSetValue(const PrAdjustState& state, const PrSliderRow& row, double v) {
  // Pairs leave here, so a mirror set on a pair row would not be written.
  if (row.isPair()) return prPairMoveSide(state, row, true, v);
  PrAdjustEdit edit;
  edit.setDouble(row.field, v);
  if (row.mirror) edit.setDouble(*row.mirror, v);
  return state.copyWith(edit);
}

PrAdjustState prPairMoveSide(const PrAdjustState& state, const PrSliderRow& row, bool leftSide, double v) {
  PrAdjustEdit edit;
  const bool linked = state.boolAt(row.linked);
  // Each side is written if it was the one moved or if the link is on, so at least one value is
  // set on every call.
  if (leftSide || linked) edit.setDouble(row.field, v);
  if (!leftSide || linked) edit.setDouble(row.right, v);
  return state.copyWith(edit);
}

// Linking changes the flag alone: sides at 0.3 and 0.7 keep those values until the next move,
// which sets both to the same number.
PrAdjustState prPairToggleLink(const PrAdjustState& state, const PrSliderRow& row) {
  const bool wasLinked = state.boolAt(row.linked);
  PrAdjustEdit edit;
  edit.setBool(row.linked, !wasLinked);
  // Uses the flag from before the flip, so this runs only on unlinking. With the left at 0.3 and
  // the right at 0.7, both end at 0.3.
  if (wasLinked) edit.setDouble(row.right, state.doubleAt(row.field));
  return state.copyWith(edit);
}

}  // namespace zv
