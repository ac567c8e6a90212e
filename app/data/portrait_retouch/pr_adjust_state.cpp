/*
 * Builds one table of field descriptions from the shared field list and drives the defaults,
 * comparisons, group tests and resets of the retouch state from it. A table entry pairs a kind
 * with a slot, and together they select one element of the state's per-kind arrays. Groups are
 * stretches of the table named by their first and last field, so the order of the field list
 * decides which fields a group test or reset touches. Changes are collected in an edit and applied
 * by copyWith, which leaves the receiver as it was. The table, name index, ranges and default
 * state are function-local statics, each built on first use from the ones it needs.
 */
#include "data/portrait_retouch/pr_adjust_state.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace zv {

const std::vector<PrFieldInfo>& prAdjustFields() {
  static const std::vector<PrFieldInfo> fields = [] {
    // Short names for the role argument, which only this expansion of the field list uses; the
    // expansions in the header drop it.
    constexpr PrFieldRole P = PrFieldRole::Pixel, V = PrFieldRole::Curve, K = PrFieldRole::Link,
                          C = PrFieldRole::Crop;
    std::vector<PrFieldInfo> out;
// Each macro turns one list entry into a table row. The slot comes from the enum that the header
// builds from the same list, so a row and its array element stay in step when fields are added or
// moved.
#define ZV_PR_DOUBLE(n, d, r) out.push_back({#n, PrFieldKind::Double, r, int(PrDouble::n), d, false});
#define ZV_PR_BOOL(n, d, r) out.push_back({#n, PrFieldKind::Bool, r, int(PrBool::n), 0.0, d});
// Integer defaults share defaultNumber with the doubles and are cast back to qint64 in the
// PrAdjustState constructor.
#define ZV_PR_INT(n, d, r) out.push_back({#n, PrFieldKind::Int, r, int(PrInt::n), double(d), false});
#define ZV_PR_LIST(n, r) out.push_back({#n, PrFieldKind::List, r, int(PrList::n), 0.0, false});
#include "data/portrait_retouch/pr_adjust_fields.inc"
    return out;
  }();
  return fields;
}

namespace {

// Maps a name to its position in the whole table, not to its slot, because ranges and
// prAdjustField index the table.
const QHash<QString, int>& fieldIndexByName() {
  static const QHash<QString, int> index = [] {
    QHash<QString, int> out;
    const auto& fields = prAdjustFields();
    for (int i = 0; i < int(fields.size()); ++i) out.insert(QString::fromLatin1(fields[i].name), i);
    return out;
  }();
  return index;
}

// Gives -1 for an unknown name. The range functions below use the result as a table index, so the
// names they pass have to exist in the field list.
int fieldIndex(const char* name) { return fieldIndexByName().value(QString::fromLatin1(name), -1); }

// Fields from `first` to `last` in state order, both included.
struct FieldRange {
  int first;
  int last;
};

// The first name must not come after the last in the field list. A reversed range would hold no
// fields, so its group would count as default and its reset would change nothing.
FieldRange range(const char* first, const char* last) { return {fieldIndex(first), fieldIndex(last)}; }

// Each range looks its names up once and keeps the result. A field added to the list between two
// end names joins that group without a change here, while moving an end name changes what the
// group covers.
const FieldRange& skinRange() { static const FieldRange r = range("flawRemovalDegree", "skinPresetDegree"); return r; }
const FieldRange& faceRange() { static const FieldRange r = range("faceSlimmingDegree", "mouthTiltAdjust"); return r; }
const FieldRange& detailRange() { static const FieldRange r = range("teethWhiteningDegree", "eyeBrighteningDegree"); return r; }
const FieldRange& bodyRange() { static const FieldRange r = range("aiBodyReshaping", "legSlimming"); return r; }
const FieldRange& hairRange() { static const FieldRange r = range("hairCrownAdjust", "hairlineAdjust"); return r; }
const FieldRange& whiteBalanceRange() { static const FieldRange r = range("globalTemperature", "globalTint"); return r; }
const FieldRange& toneRange() { static const FieldRange r = range("exposure", "colorSaturation"); return r; }
const FieldRange& curveRange() { static const FieldRange r = range("curveHighlights", "curveBluePoints"); return r; }
const FieldRange& hslRange() { static const FieldRange r = range("hslRedHue", "hslMagentaLum"); return r; }
const FieldRange& gradingRange() { static const FieldRange r = range("cgShadowHue", "colorGradingBalance"); return r; }
const FieldRange& editorRange() { static const FieldRange r = range("ceHueCenter", "ceLumShift"); return r; }
const FieldRange& colorDetailRange() { static const FieldRange r = range("sharpenAmount", "cnrSmoothness"); return r; }
// A group of one field: both ends are the same position, and the inclusive loops visit it once.
const FieldRange& grainRange() { static const FieldRange r = range("grainAmount", "grainAmount"); return r; }
const FieldRange& lensRange() { static const FieldRange r = range("lensDistortion", "lensDefringeGreen"); return r; }
const FieldRange& calibrationRange() { static const FieldRange r = range("calibShadowTint", "calibBlueSat"); return r; }
// Equality and isSameAsInitial look only at this range. A new field placed before the first name
// or after the last would be ignored by both until the ends are changed here.
const FieldRange& allRange() { static const FieldRange r = range("flawRemovalDegree", "cropRotation90"); return r; }

// The slot has meaning only together with the kind, so the switch picks the array first. Numbers
// are compared exactly, with no tolerance: 0.1 + 0.2 differs from 0.3, NaN differs from itself,
// and 0.0 equals -0.0.
bool sameField(const PrFieldInfo& f, const PrAdjustState& a, const PrAdjustState& b) {
  switch (f.kind) {
    case PrFieldKind::Double: return a.doubleAt(PrDouble(f.slot)) == b.doubleAt(PrDouble(f.slot));
    case PrFieldKind::Bool: return a.boolAt(PrBool(f.slot)) == b.boolAt(PrBool(f.slot));
    case PrFieldKind::Int: return a.intAt(PrInt(f.slot)) == b.intAt(PrInt(f.slot));
    case PrFieldKind::List: {
      const PrPointList& x = a.listAt(PrList(f.slot));
      const PrPointList& y = b.listAt(PrList(f.slot));
      // Compares contents, so two separate lists with the same points are equal. Dereferencing
      // relies on a state holding no null list, which the constructor and both setList overloads
      // ensure.
      return PrAdjustState::sameList(*x, *y);
    }
  }
  return false;
}

// Stops at the first field that differs.
bool rangeMatches(const PrAdjustState& s, const PrAdjustState& ref, const FieldRange& r) {
  const auto& fields = prAdjustFields();
  for (int i = r.first; i <= r.last; ++i) {
    if (!sameField(fields[std::size_t(i)], s, ref)) return false;
  }
  return true;
}

bool isDefault(const PrAdjustState& s, const FieldRange& r) { return rangeMatches(s, PrAdjustState::defaults(), r); }

// Gathers the group's defaults in one edit and applies them in a single copy. All kinds in the
// range are covered, so link switches return to their defaults along with the numbers, and curves
// go back to the shared identity list.
PrAdjustState reset(const PrAdjustState& s, const FieldRange& r) {
  PrAdjustEdit edit;
  const auto& fields = prAdjustFields();
  for (int i = r.first; i <= r.last; ++i) edit.copyField(fields[std::size_t(i)], PrAdjustState::defaults());
  return s.copyWith(edit);
}

}  // namespace

// The pointer refers into the static table, which is not changed after it is built, so callers may
// keep it.
const PrFieldInfo* prAdjustField(QStringView name) {
  const auto it = fieldIndexByName().constFind(name.toString());
  return it == fieldIndexByName().constEnd() ? nullptr : &prAdjustFields()[std::size_t(*it)];
}

const PrPointList& prIdentityCurve() {
  static const PrPointList identity = std::make_shared<const std::vector<double>>(std::vector<double>{0, 0, 1, 1});
  return identity;
}

// Stores the value as given and marks the field as set, even if it equals the current or default
// value. Setting the same field again replaces the earlier value, and returning the edit lets
// calls be chained.
PrAdjustEdit& PrAdjustEdit::setDouble(PrDouble f, double v) {
  d_[std::size_t(f)] = v;
  return *this;
}
PrAdjustEdit& PrAdjustEdit::setBool(PrBool f, bool v) {
  b_[std::size_t(f)] = v;
  return *this;
}
PrAdjustEdit& PrAdjustEdit::setInt(PrInt f, qint64 v) {
  i_[std::size_t(f)] = v;
  return *this;
}
// Moves the points into a new const list, which the edit and the states made from it then share.
PrAdjustEdit& PrAdjustEdit::setList(PrList f, std::vector<double> v) {
  l_[std::size_t(f)] = std::make_shared<const std::vector<double>>(std::move(v));
  return *this;
}
PrAdjustEdit& PrAdjustEdit::setList(PrList f, PrPointList v) {
  // Null inside an edit means unchanged, so a null argument is stored as an empty list. It
  // therefore clears the points instead of being ignored, and no null reaches a state.
  l_[std::size_t(f)] = v ? std::move(v) : std::make_shared<const std::vector<double>>();
  return *this;
}

// Reads and writes the same slot, as both classes lay out their arrays by the same enums. A list
// is taken over as a pointer, so the source and the result share the points.
PrAdjustEdit& PrAdjustEdit::copyField(const PrFieldInfo& info, const PrAdjustState& source) {
  switch (info.kind) {
    case PrFieldKind::Double: return setDouble(PrDouble(info.slot), source.doubleAt(PrDouble(info.slot)));
    case PrFieldKind::Bool: return setBool(PrBool(info.slot), source.boolAt(PrBool(info.slot)));
    case PrFieldKind::Int: return setInt(PrInt(info.slot), source.intAt(PrInt(info.slot)));
    case PrFieldKind::List: return setList(PrList(info.slot), source.listAt(PrList(info.slot)));
  }
  return *this;
}

// The double, bool and integer arrays have no initial values of their own, so this loop must reach
// every slot. It does, since the table and the array sizes come from the same field list.
PrAdjustState::PrAdjustState() {
  for (const PrFieldInfo& f : prAdjustFields()) {
    switch (f.kind) {
      case PrFieldKind::Double: d_[std::size_t(f.slot)] = f.defaultNumber; break;
      case PrFieldKind::Bool: b_[std::size_t(f.slot)] = f.defaultBool; break;
      case PrFieldKind::Int: i_[std::size_t(f.slot)] = qint64(f.defaultNumber); break;
      // All curves start on the same shared list. That works because a curve is edited by
      // replacing its pointer, not by changing the points.
      case PrFieldKind::List: l_[std::size_t(f.slot)] = prIdentityCurve(); break;
    }
  }
}

const PrAdjustState& PrAdjustState::defaults() {
  static const PrAdjustState state;
  return state;
}

// Integers are widened to double, which is exact up to 2^53. NaN marks a missing number and has to
// be tested with std::isnan, as it compares unequal to everything.
double PrAdjustState::value(const QString& name) const {
  const PrFieldInfo* f = prAdjustField(name);
  if (!f) return std::numeric_limits<double>::quiet_NaN();
  if (f->kind == PrFieldKind::Double) return doubleAt(PrDouble(f->slot));
  if (f->kind == PrFieldKind::Int) return double(intAt(PrInt(f->slot)));
  // The name exists but belongs to a switch or a curve, which has no single number.
  return std::numeric_limits<double>::quiet_NaN();
}

// Starts from a full copy and overwrites only what the edit has set, so an empty edit gives back
// the same values.
PrAdjustState PrAdjustState::copyWith(const PrAdjustEdit& edit) const {
  PrAdjustState out = *this;
  for (std::size_t i = 0; i < out.d_.size(); ++i) {
    if (edit.d_[i]) out.d_[i] = *edit.d_[i];
  }
  for (std::size_t i = 0; i < out.b_.size(); ++i) {
    // The condition asks whether a value was set, not whether it is true. An edit that sets false
    // has to pass it, or a switch could not be turned off.
    if (edit.b_[i]) out.b_[i] = *edit.b_[i];
  }
  for (std::size_t i = 0; i < out.i_.size(); ++i) {
    if (edit.i_[i]) out.i_[i] = *edit.i_[i];
  }
  for (std::size_t i = 0; i < out.l_.size(); ++i) {
    // Copies the pointer only; the points themselves are not duplicated.
    if (edit.l_[i]) out.l_[i] = edit.l_[i];
  }
  return out;
}

PrAdjustState PrAdjustState::syncSkinBodyParamsWithFace() const {
  // Both pairs have to match to skip the edit. With flaw removal 0.4 and 0.4 but retouch 0.7 for
  // the face and 0.2 for the body, the edit is made and the body retouch becomes 0.7.
  if (flawRemovalBodyDegree() == flawRemovalDegree() && retouchBodyDegree() == retouchDegree()) return *this;
  return copyWith(PrAdjustEdit().flawRemovalBodyDegree(flawRemovalDegree()).retouchBodyDegree(retouchDegree()));
}

// The length is checked first, so the loop can index both lists. Points are compared as stored,
// not by the curve they draw: 0, 0, 1, 1 differs from 0, 0, 0.5, 0.5, 1, 1 although both lie on
// the same line.
bool PrAdjustState::sameList(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool PrAdjustState::operator==(const PrAdjustState& other) const { return rangeMatches(*this, other, allRange()); }

bool PrAdjustState::isSameAsInitial() const { return isDefault(*this, allRange()); }
bool PrAdjustState::isSkinDefault() const { return isDefault(*this, skinRange()); }
bool PrAdjustState::isFaceDefault() const { return isDefault(*this, faceRange()); }
bool PrAdjustState::isRetouchDetailDefault() const { return isDefault(*this, detailRange()); }
bool PrAdjustState::isBodyDefault() const { return isDefault(*this, bodyRange()); }
bool PrAdjustState::isHairDefault() const { return isDefault(*this, hairRange()); }
bool PrAdjustState::isWhiteBalanceDefault() const { return isDefault(*this, whiteBalanceRange()); }
bool PrAdjustState::isToneDefault() const { return isDefault(*this, toneRange()); }
bool PrAdjustState::isCurveDefault() const { return isDefault(*this, curveRange()); }
bool PrAdjustState::isHslDefault() const { return isDefault(*this, hslRange()); }
bool PrAdjustState::isColorGradingDefault() const { return isDefault(*this, gradingRange()); }
bool PrAdjustState::isColorEditorDefault() const { return isDefault(*this, editorRange()); }
bool PrAdjustState::isColorDetailDefault() const { return isDefault(*this, colorDetailRange()); }
bool PrAdjustState::isGrainDefault() const { return isDefault(*this, grainRange()); }
bool PrAdjustState::isLensDefault() const { return isDefault(*this, lensRange()); }
bool PrAdjustState::isCalibrationDefault() const { return isDefault(*this, calibrationRange()); }

// Takes its ends from two groups, so the curve, HSL, grading, editor, detail, grain and lens
// groups between them are covered without being named. Moving one of them outside these ends in
// the field list would drop it from this test.
bool PrAdjustState::isColorAdjustModulesDefault() const {
  // White balance through calibration are contiguous in state order.
  return isDefault(*this, {whiteBalanceRange().first, calibrationRange().last});
}

// Each reset returns a new state and takes the same range as its matching group test, so that test
// holds on the result.
PrAdjustState PrAdjustState::resetSkin() const { return reset(*this, skinRange()); }
PrAdjustState PrAdjustState::resetFace() const { return reset(*this, faceRange()); }
PrAdjustState PrAdjustState::resetRetouchDetail() const { return reset(*this, detailRange()); }
PrAdjustState PrAdjustState::resetBody() const { return reset(*this, bodyRange()); }
PrAdjustState PrAdjustState::resetHair() const { return reset(*this, hairRange()); }
PrAdjustState PrAdjustState::resetWhiteBalance() const { return reset(*this, whiteBalanceRange()); }
PrAdjustState PrAdjustState::resetTone() const { return reset(*this, toneRange()); }
PrAdjustState PrAdjustState::resetCurve() const { return reset(*this, curveRange()); }
PrAdjustState PrAdjustState::resetHsl() const { return reset(*this, hslRange()); }
PrAdjustState PrAdjustState::resetColorGrading() const { return reset(*this, gradingRange()); }
PrAdjustState PrAdjustState::resetColorEditor() const { return reset(*this, editorRange()); }
PrAdjustState PrAdjustState::resetColorDetail() const { return reset(*this, colorDetailRange()); }
PrAdjustState PrAdjustState::resetGrain() const { return reset(*this, grainRange()); }
PrAdjustState PrAdjustState::resetLens() const { return reset(*this, lensRange()); }
PrAdjustState PrAdjustState::resetCalibration() const { return reset(*this, calibrationRange()); }

}  // namespace zv
