// The complete retouch state of one photo: 187 values (skin, face, body,
// hair, colour, curves, crop). An immutable value: every edit builds a new
// state with copyWith; point lists are shared between copies, never changed.
// The state neither checks nor clamps values.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// The control points of a tone curve as flat x, y pairs; never modified once
// placed in a state.
using PrPointList = std::shared_ptr<const std::vector<double>>;

enum class PrFieldKind { Double, Bool, Int, List };
// Pixel: changes pixels; Curve: changes pixels and is a curve field; Link:
// ties a left and right pair in the panels; Crop: crop geometry.
enum class PrFieldRole { Pixel, Curve, Link, Crop };

// Position of a field among the fields of its kind, in state order.
enum class PrDouble : int {
#define ZV_PR_DOUBLE(n, d, r) n,
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r)
#include "data/portrait_retouch/pr_adjust_fields.inc"
  count
};
enum class PrBool : int {
#define ZV_PR_DOUBLE(n, d, r)
#define ZV_PR_BOOL(n, d, r) n,
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r)
#include "data/portrait_retouch/pr_adjust_fields.inc"
  count
};
enum class PrInt : int {
#define ZV_PR_DOUBLE(n, d, r)
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r) n,
#define ZV_PR_LIST(n, r)
#include "data/portrait_retouch/pr_adjust_fields.inc"
  count
};
enum class PrList : int {
#define ZV_PR_DOUBLE(n, d, r)
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r) n,
#include "data/portrait_retouch/pr_adjust_fields.inc"
  count
};

inline constexpr int kPrDoubleCount = int(PrDouble::count);
inline constexpr int kPrBoolCount = int(PrBool::count);
inline constexpr int kPrIntCount = int(PrInt::count);
inline constexpr int kPrListCount = int(PrList::count);

struct PrFieldInfo {
  const char* name;
  PrFieldKind kind;
  PrFieldRole role;
  int slot;  // index among the fields of its kind
  double defaultNumber;  // doubles and ints
  bool defaultBool;
};

// The 187 fields in state order.
const std::vector<PrFieldInfo>& prAdjustFields();
// The field of that name, or null.
const PrFieldInfo* prAdjustField(QStringView name);
// The identity curve 0, 0, 1, 1 (one shared list).
const PrPointList& prIdentityCurve();

class PrAdjustState;

// The replacements of one copyWith: any subset of the fields. Unset entries
// keep the receiver's value.
class PrAdjustEdit {
 public:
#define ZV_PR_DOUBLE(n, d, r) \
  PrAdjustEdit& n(double v) { return setDouble(PrDouble::n, v); }
#define ZV_PR_BOOL(n, d, r) \
  PrAdjustEdit& n(bool v) { return setBool(PrBool::n, v); }
#define ZV_PR_INT(n, d, r) \
  PrAdjustEdit& n(qint64 v) { return setInt(PrInt::n, v); }
#define ZV_PR_LIST(n, r)                                                                   \
  PrAdjustEdit& n(std::vector<double> v) { return setList(PrList::n, std::move(v)); } \
  PrAdjustEdit& n(PrPointList v) { return setList(PrList::n, std::move(v)); }
#include "data/portrait_retouch/pr_adjust_fields.inc"

  PrAdjustEdit& setDouble(PrDouble f, double v);
  PrAdjustEdit& setBool(PrBool f, bool v);
  PrAdjustEdit& setInt(PrInt f, qint64 v);
  PrAdjustEdit& setList(PrList f, std::vector<double> v);
  PrAdjustEdit& setList(PrList f, PrPointList v);
  // Copies the field `info` from `source`.
  PrAdjustEdit& copyField(const PrFieldInfo& info, const PrAdjustState& source);

 private:
  friend class PrAdjustState;
  std::array<std::optional<double>, kPrDoubleCount> d_;
  std::array<std::optional<bool>, kPrBoolCount> b_;
  std::array<std::optional<qint64>, kPrIntCount> i_;
  std::array<PrPointList, kPrListCount> l_;  // null: unchanged
};

class PrAdjustState {
 public:
  // The default state.
  PrAdjustState();
  // One shared default instance.
  static const PrAdjustState& defaults();

#define ZV_PR_DOUBLE(n, d, r) \
  double n() const { return d_[std::size_t(PrDouble::n)]; }
#define ZV_PR_BOOL(n, d, r) \
  bool n() const { return b_[std::size_t(PrBool::n)]; }
#define ZV_PR_INT(n, d, r) \
  qint64 n() const { return i_[std::size_t(PrInt::n)]; }
#define ZV_PR_LIST(n, r) \
  const PrPointList& n() const { return l_[std::size_t(PrList::n)]; }
#include "data/portrait_retouch/pr_adjust_fields.inc"

  double doubleAt(PrDouble f) const { return d_[std::size_t(f)]; }
  bool boolAt(PrBool f) const { return b_[std::size_t(f)]; }
  qint64 intAt(PrInt f) const { return i_[std::size_t(f)]; }
  const PrPointList& listAt(PrList f) const { return l_[std::size_t(f)]; }
  // A double or integer field by name; NaN for any other name.
  double value(const QString& name) const;

  // A new state with the edit's replacements; shares the lists it keeps.
  PrAdjustState copyWith(const PrAdjustEdit& edit) const;
  // The body flaw-removal and retouch degrees set to the face ones; an
  // equal copy when they already match.
  PrAdjustState syncSkinBodyParamsWithFace() const;

  // Group tests against the default state (exact equality: NaN never counts
  // as default).
  bool isSameAsInitial() const;
  bool isSkinDefault() const;
  bool isFaceDefault() const;
  bool isRetouchDetailDefault() const;
  bool isBodyDefault() const;
  bool isHairDefault() const;
  bool isWhiteBalanceDefault() const;
  bool isToneDefault() const;
  bool isCurveDefault() const;
  bool isHslDefault() const;
  bool isColorGradingDefault() const;
  bool isColorEditorDefault() const;
  bool isColorDetailDefault() const;
  bool isGrainDefault() const;
  bool isLensDefault() const;
  bool isCalibrationDefault() const;
  bool isColorAdjustModulesDefault() const;

  // Copies with one group back at its defaults; every other field kept.
  PrAdjustState resetSkin() const;
  PrAdjustState resetFace() const;
  PrAdjustState resetRetouchDetail() const;
  PrAdjustState resetBody() const;
  PrAdjustState resetHair() const;
  PrAdjustState resetWhiteBalance() const;
  PrAdjustState resetTone() const;
  PrAdjustState resetCurve() const;
  PrAdjustState resetHsl() const;
  PrAdjustState resetColorGrading() const;
  PrAdjustState resetColorEditor() const;
  PrAdjustState resetColorDetail() const;
  PrAdjustState resetGrain() const;
  PrAdjustState resetLens() const;
  PrAdjustState resetCalibration() const;

  // Same length and element-wise equal (NaN never equal).
  static bool sameList(const std::vector<double>& a, const std::vector<double>& b);

  // Field by field, lists by content (NaN never equal).
  bool operator==(const PrAdjustState& other) const;

 private:
  friend class PrAdjustEdit;
  std::array<double, kPrDoubleCount> d_;
  std::array<bool, kPrBoolCount> b_;
  std::array<qint64, kPrIntCount> i_;
  std::array<PrPointList, kPrListCount> l_;
};

}  // namespace zv
