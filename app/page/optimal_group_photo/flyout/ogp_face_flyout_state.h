// The working copy of one face's replacement settings while the face flyout
// is open: every value with the one it had at opening (its baseline), the
// tabs, and the rules for "确定". Nothing here reaches the project; the
// flyout hands the values to the detail controller when the photographer
// confirms. No widgets.
#pragma once

#include <QString>

#include <optional>

#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"

namespace zv::ogp {

// Fusion tab and stored fusion mode values.
inline constexpr int kOgpFlyoutSmartTab = 0;
inline constexpr int kOgpFlyoutDirectTab = 1;
inline constexpr int kOgpFlyoutExpressionMode = 2;
// Expression tab values: the donor grid, or the expression editor.
inline constexpr int kOgpFlyoutDonorTab = 0;
inline constexpr int kOgpFlyoutEditTab = 1;

// The values that have a baseline.
struct OgpFaceFlyoutValues {
  double expressionFollow = 1.0;  // 0..1
  double eyeEnhance = 0.0;        // 0..1
  double lipEnhance = 0.0;        // 0..1
  double faceSharpness = 0.2;     // 0..1, shared by every view
  double replaceRange = 2.3;      // crop scale 1.5..2.8
  bool eyesOnly = false;
  bool identityEnhance = true;
  std::optional<qint64> sourceFaceId;
  OgpExpressionControls controls = defaultOgpExpressionControls();
};

// The stored controls text read as a JSON object; empty or absent text,
// text that is no JSON object, or a value that is no number give the
// default controls, silently.
OgpExpressionControls parseExprControls(const std::optional<QString>& json);

class OgpFaceFlyoutState {
 public:
  // From the stored row of the face (none without one) and the face whose
  // pixels its present replacement uses (none without one).
  static OgpFaceFlyoutState fromStored(const std::optional<OgpReplacementWeights>& weights,
                                       std::optional<qint64> sourceFaceId);

  int fusionTab() const { return fusion_tab_; }
  int expressionTab() const { return expression_tab_; }
  int baselineFusionMode() const { return baseline_mode_; }
  const OgpFaceFlyoutValues& values() const { return current_; }
  const OgpFaceFlyoutValues& baseline() const { return baseline_; }
  OgpFaceFlyoutValues& edit() { return current_; }
  int refreshCounter() const { return refresh_counter_; }
  void raiseRefreshCounter() { ++refresh_counter_; }

  // Ignored for the present tab; going from direct to smart turns identity
  // enhancement back on.
  void setFusionTab(int index);
  void setExpressionTab(int index) { expression_tab_ = index == kOgpFlyoutEditTab ? index : kOgpFlyoutDonorTab; }
  // Expression follow, eye and lip enhancement follow the picked face only
  // without identity enhancement, and only in the smart view.
  bool replacementSlidersLocked() const {
    return fusion_tab_ == kOgpFlyoutSmartTab && current_.identityEnhance;
  }

  bool dirty() const;
  // Dirty, and in the donor view a source face is set.
  bool canConfirm() const;

  // After an applied edit the applied values become the baselines.
  void markExpressionEditApplied();
  void markReplacementApplied();

 private:
  int fusion_tab_ = kOgpFlyoutSmartTab;
  int expression_tab_ = kOgpFlyoutDonorTab;
  int baseline_mode_ = kOgpFlyoutSmartTab;
  int refresh_counter_ = 0;
  OgpFaceFlyoutValues current_;
  OgpFaceFlyoutValues baseline_;
};

}  // namespace zv::ogp
