/*
 * Turns a stored replacement row into two equal sets of values, the current one and its baseline,
 * and tells from their difference whether there is something to apply. Opening clamps what it
 * reads and derives both tabs from the stored mode. Edits then change the current set, and the
 * dirty rule compares the part that the shown view would apply. After an apply the matching mark
 * method moves that part into the baseline.
 */
#include "page/optimal_group_photo/flyout/ogp_face_flyout_state.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <exception>

#include "data/optimal_group_photo/ogp_defaults.h"
#include "page/optimal_group_photo/flyout/ogp_expression_slider_defs.h"

namespace zv::ogp {

OgpExpressionControls parseExprControls(const std::optional<QString>& json) {
  if (!json || json->trimmed().isEmpty()) return defaultOgpExpressionControls();
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return defaultOgpExpressionControls();
  try {
    return ogpExpressionControlsFromJson(doc.object());
  } catch (const std::exception&) {
    return defaultOgpExpressionControls();
  }
}

OgpFaceFlyoutState OgpFaceFlyoutState::fromStored(const std::optional<OgpReplacementWeights>& weights,
                                                  std::optional<qint64> sourceFaceId) {
  OgpFaceFlyoutState s;
  OgpFaceFlyoutValues v;
  v.sourceFaceId = sourceFaceId;
  if (weights) {
    s.baseline_mode_ = std::clamp(weights->fusionMode, 0, kOgpFlyoutExpressionMode);
    v.expressionFollow = std::clamp(weights->expressionWeight, 0.0, 1.0);
    v.eyeEnhance = std::clamp(weights->eyeRetargetWeight, 0.0, 1.0);
    v.lipEnhance = std::clamp(weights->lipRetargetWeight, 0.0, 1.0);
    v.faceSharpness = std::clamp(weights->faceSharpenAmount, 0.0, 1.0);
    v.replaceRange = ogpNormalizeCropScale(weights->replaceRange);
    v.eyesOnly = weights->replaceEyesOnly;
    v.identityEnhance = weights->identityEnhance;
    v.controls = parseExprControls(weights->expressionControlsJson);
  }
  // Mode 2 has no fusion tab of its own: it opens the editor with the smart tab behind it, so
  // fusion_tab_ is 0 while baseline_mode_ stays 2. A stored 7 is clamped to 2 and opens the same
  // way.
  s.fusion_tab_ = s.baseline_mode_ == kOgpFlyoutDirectTab ? kOgpFlyoutDirectTab : kOgpFlyoutSmartTab;
  s.expression_tab_ = s.baseline_mode_ == kOgpFlyoutExpressionMode ? kOgpFlyoutEditTab : kOgpFlyoutDonorTab;
  s.current_ = v;
  s.baseline_ = v;
  return s;
}

void OgpFaceFlyoutState::setFusionTab(int index) {
  if (index == fusion_tab_) return;
  // Has to run before fusion_tab_ is overwritten, as it needs the tab being left.
  if (fusion_tab_ == kOgpFlyoutDirectTab && index == kOgpFlyoutSmartTab) current_.identityEnhance = true;
  fusion_tab_ = index;
}

bool OgpFaceFlyoutState::dirty() const {
  const auto differs = [](double a, double b, double tolerance) { return std::abs(a - b) > tolerance; };
  const OgpFaceFlyoutValues& c = current_;
  const OgpFaceFlyoutValues& b = baseline_;
  // In the editor a changed donor, weight or fusion tab does not count.
  if (expression_tab_ == kOgpFlyoutEditTab) {
    return ogpExpressionControlsDirty(c.controls, b.controls) ||
           differs(c.faceSharpness, b.faceSharpness, kOgpWeightTolerance);
  }
  // A stored expression edit has baseline mode 2, which equals neither tab, so showing it in the
  // donor view is already a change.
  if (fusion_tab_ != baseline_mode_) return true;
  if (differs(c.expressionFollow, b.expressionFollow, kOgpWeightTolerance) ||
      differs(c.eyeEnhance, b.eyeEnhance, kOgpWeightTolerance) ||
      differs(c.lipEnhance, b.lipEnhance, kOgpWeightTolerance) ||
      differs(c.faceSharpness, b.faceSharpness, kOgpWeightTolerance))
    return true;
  if (differs(c.replaceRange, b.replaceRange, kOgpExpressionControlTolerance)) return true;
  return c.eyesOnly != b.eyesOnly || c.identityEnhance != b.identityEnhance || c.sourceFaceId != b.sourceFaceId;
}

bool OgpFaceFlyoutState::canConfirm() const {
  if (!dirty()) return false;
  return expression_tab_ == kOgpFlyoutEditTab || current_.sourceFaceId.has_value();
}

void OgpFaceFlyoutState::markExpressionEditApplied() {
  // With the mode now 2, going back to the donor view reads as dirty.
  baseline_mode_ = kOgpFlyoutExpressionMode;
  baseline_.controls = current_.controls;
  baseline_.faceSharpness = current_.faceSharpness;
}

void OgpFaceFlyoutState::markReplacementApplied() {
  baseline_mode_ = fusion_tab_;
  // Controls moved in the editor are not part of a replacement; keeping their old baseline leaves
  // them as unapplied changes when the editor is shown again.
  const OgpExpressionControls controls = baseline_.controls;
  baseline_ = current_;
  baseline_.controls = controls;
}

}  // namespace zv::ogp
