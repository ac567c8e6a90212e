/*
 * Converts an adjust state into the record of pixel values, compares two records and hands one to
 * the engine. A shared field list, expanded through macros, drives both the slot table and the
 * engine copy, so names stay matched across state, record and engine. The table, built on first
 * use, tells the conversion where each double sits in the state and tells the comparisons which
 * doubles belong to the curves.
 */
#include "data/portrait_retouch/pr_retouch_params.h"

namespace zv {

namespace {

// Engine skin whitening is five times as strong as the slider's scale.
constexpr double kEngineWhiteningScale = 0.2;

struct ParamDoubleSlots {
  std::array<PrDouble, kPrParamDoubleCount> stateSlot;
  std::array<bool, kPrParamDoubleCount> curve;
};

const ParamDoubleSlots& paramSlots() {
  static const ParamDoubleSlots table = [] {
    ParamDoubleSlots out{};
#define ZV_PR_DOUBLE_P(n)                                              \
  out.stateSlot[std::size_t(PrParamDouble::n)] = PrDouble::n; \
  out.curve[std::size_t(PrParamDouble::n)] = false;
#define ZV_PR_DOUBLE_V(n)                                              \
  out.stateSlot[std::size_t(PrParamDouble::n)] = PrDouble::n; \
  out.curve[std::size_t(PrParamDouble::n)] = true;
#define ZV_PR_DOUBLE_K(n)
#define ZV_PR_DOUBLE_C(n)
// The third argument picks the variant by token pasting: P and V fill a slot, with V marked as
// curve, while K and C expand to nothing because the record has no position for them.
#define ZV_PR_DOUBLE(n, d, r) ZV_PR_DOUBLE_##r(n)
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r)
#include "data/portrait_retouch/pr_adjust_fields.inc"
#undef ZV_PR_DOUBLE_P
#undef ZV_PR_DOUBLE_V
#undef ZV_PR_DOUBLE_K
#undef ZV_PR_DOUBLE_C
    return out;
  }();
  return table;
}

std::vector<float> toFloats(const PrPointList& list) { return std::vector<float>(list->begin(), list->end()); }

}  // namespace

// Copies the shared default record. That record has to be built through the Blank constructor,
// since going through this one would re-enter the initialisation of the static it reads.
RetouchParams::RetouchParams() { *this = kDefaultRetouchParams(); }

bool RetouchParams::listEq(const PrPointList& a, const PrPointList& b) {
  return a == b || PrAdjustState::sameList(*a, *b);
}

bool RetouchParams::sameNonCurveValues(const RetouchParams& other) const {
  const ParamDoubleSlots& table = paramSlots();
  // Record order: skinPresetIndex sits among the doubles and
  // lensConstrainCrop after lensDistortion; all are visited, the order only
  // decides where the scan stops.
  for (std::size_t i = 0; i < d_.size(); ++i) {
    if (table.curve[i]) continue;
    if (!(d_[i] == other.d_[i])) return false;
    if (i == std::size_t(PrParamDouble::skinTint) && skinPresetIndex_ != other.skinPresetIndex_) return false;
    if (i == std::size_t(PrParamDouble::lensDistortion) && lensConstrainCrop_ != other.lensConstrainCrop_) return false;
  }
  return true;
}

bool RetouchParams::sameValues(const RetouchParams& other) const {
  if (!sameNonCurveValues(other)) return false;
  // The call above covered 152 doubles and the two scalars; the 7 curve doubles and 5 lists left
  // here complete the 166.
  const ParamDoubleSlots& table = paramSlots();
  for (std::size_t i = 0; i < d_.size(); ++i) {
    if (table.curve[i] && !(d_[i] == other.d_[i])) return false;
  }
  for (std::size_t i = 0; i < l_.size(); ++i) {
    if (!listEq(l_[i], other.l_[i])) return false;
  }
  return true;
}

RetouchParams prStateToRetouchParams(const PrAdjustState& state) {
  RetouchParams out{RetouchParams::Blank{}};
  const ParamDoubleSlots& table = paramSlots();
  for (std::size_t i = 0; i < out.d_.size(); ++i) out.d_[i] = state.doubleAt(table.stateSlot[i]);
  out.skinPresetIndex_ = state.skinPresetIndex();
  out.lensConstrainCrop_ = state.lensConstrainCrop();
  for (std::size_t i = 0; i < out.l_.size(); ++i) out.l_[i] = state.listAt(PrList(i));
  return out;
}

const RetouchParams& kDefaultRetouchParams() {
  static const RetouchParams params = prStateToRetouchParams(PrAdjustState::defaults());
  return params;
}

bridge::PortraitRetouchParams toEngineRetouchParams(const RetouchParams& p) {
  bridge::PortraitRetouchParams out;
// Copies by name, so a field added to the list needs an engine member of the same name to compile.
#define ZV_PR_DOUBLE_P(n) out.n = float(p.n());
#define ZV_PR_DOUBLE_V(n) out.n = float(p.n());
#define ZV_PR_DOUBLE_K(n)
#define ZV_PR_DOUBLE_C(n)
#define ZV_PR_DOUBLE(n, d, r) ZV_PR_DOUBLE_##r(n)
#define ZV_PR_BOOL(n, d, r)
#define ZV_PR_INT(n, d, r)
#define ZV_PR_LIST(n, r) out.n = toFloats(p.n());
#include "data/portrait_retouch/pr_adjust_fields.inc"
#undef ZV_PR_DOUBLE_P
#undef ZV_PR_DOUBLE_V
#undef ZV_PR_DOUBLE_K
#undef ZV_PR_DOUBLE_C
  // Must come after the expansion, which has already stored the unscaled value in this member. A
  // slider value of 1.0 reaches the engine as 0.2.
  out.skinWhiteningDegree = float(p.skinWhiteningDegree() * kEngineWhiteningScale);
  out.skinPresetIndex = std::int32_t(p.skinPresetIndex());
  out.lensConstrainCrop = p.lensConstrainCrop();
  return out;
}

}  // namespace zv
