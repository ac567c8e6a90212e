// The 166 values of a retouch state that change pixels (no link flags, no
// crop), as handed to the engine and compared by the preview. Immutable.
#pragma once

#include "data/portrait_retouch/pr_adjust_state.h"

#include "zorvik/bridge/records.hpp"

namespace zv {

// Position of a double among the record's 159 doubles, in record order.
enum class PrParamDouble : int {
#define ZV_PR_DOUBLE_P(n) n,
#define ZV_PR_DOUBLE_V(n) n,
#define ZV_PR_DOUBLE_K(n)
#define ZV_PR_DOUBLE_C(n)
#define ZV_PR_DOUBLE(n, d, r) ZV_PR_DOUBLE_##r(n)
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r)
#include "data/portrait_retouch/pr_adjust_fields.inc"
#undef ZV_PR_DOUBLE_P
#undef ZV_PR_DOUBLE_V
#undef ZV_PR_DOUBLE_K
#undef ZV_PR_DOUBLE_C
  count
};

inline constexpr int kPrParamDoubleCount = int(PrParamDouble::count);
static_assert(kPrParamDoubleCount == 159);

class RetouchParams {
 public:
  // The conversion of the default state.
  RetouchParams();

#define ZV_PR_DOUBLE_P(n) \
  double n() const { return d_[std::size_t(PrParamDouble::n)]; }
#define ZV_PR_DOUBLE_V(n) ZV_PR_DOUBLE_P(n)
#define ZV_PR_DOUBLE_K(n)
#define ZV_PR_DOUBLE_C(n)
#define ZV_PR_DOUBLE(n, d, r) ZV_PR_DOUBLE_##r(n)
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r) \
  const PrPointList& n() const { return l_[std::size_t(PrList::n)]; }
#include "data/portrait_retouch/pr_adjust_fields.inc"
#undef ZV_PR_DOUBLE_P
#undef ZV_PR_DOUBLE_V
#undef ZV_PR_DOUBLE_K
#undef ZV_PR_DOUBLE_C
  qint64 skinPresetIndex() const { return skinPresetIndex_; }
  bool lensConstrainCrop() const { return lensConstrainCrop_; }

  double doubleAt(PrParamDouble f) const { return d_[std::size_t(f)]; }

  // Every one of the 166 values equal (IEEE: NaN never equal; lists equal
  // when they are the same list or element-wise equal).
  bool sameValues(const RetouchParams& other) const;
  // The 154 values other than the twelve curve fields equal.
  bool sameNonCurveValues(const RetouchParams& other) const;

 private:
  friend RetouchParams prStateToRetouchParams(const PrAdjustState& state);
  struct Blank {};
  explicit RetouchParams(Blank) {}
  static bool listEq(const PrPointList& a, const PrPointList& b);

  std::array<double, kPrParamDoubleCount> d_{};
  qint64 skinPresetIndex_ = 0;
  bool lensConstrainCrop_ = true;
  std::array<PrPointList, kPrListCount> l_;
};

// Every pixel value of the state copied unchanged; link flags and crop are
// not read.
RetouchParams prStateToRetouchParams(const PrAdjustState& state);

// The conversion of the default state, built once.
const RetouchParams& kDefaultRetouchParams();

// The engine's record of the values: 32-bit floats, skinWhiteningDegree
// multiplied by 0.2 as every hand-over to the engine does.
bridge::PortraitRetouchParams toEngineRetouchParams(const RetouchParams& params);

}  // namespace zv
