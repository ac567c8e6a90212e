/*
 * Holds the rules for the base photo and the grid's tile sizes, free of widgets. opening() fills
 * the state, the dialog edits it, and runOptions() turns it into what the run receives.
 */
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog_state.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "data/optimal_group_photo/ogp_defaults.h"

namespace zv::ogp {

std::optional<OgpAutoBestDialogState> OgpAutoBestDialogState::opening(const QList<OgpImageModel>& images,
                                                                       const std::optional<OgpImageModel>& selected,
                                                                       const std::optional<OgpImageModel>& presetManualBase) {
  if (images.isEmpty()) return std::nullopt;
  OgpAutoBestDialogState s;
  s.images = images;
  s.currentImageId = selected ? selected->id : images.first().id;
  s.presetGiven = presetManualBase.has_value();
  s.autoSelectBase = !s.presetGiven;
  s.manualBaseId = presetManualBase ? presetManualBase->id : s.currentImageId;
  return s;
}

void OgpAutoBestDialogState::setAutoSelectBase(bool on) {
  autoSelectBase = on;
  // Drops an earlier pick from the grid, so each switch to manual starts at the current photo.
  if (!on) manualBaseId = currentImageId;
}

OgpAutoBestOptions OgpAutoBestDialogState::runOptions() const {
  OgpAutoBestOptions o;
  o.allowAutoFaceEdit = allowAutoFaceEdit;
  // An automatic base leaves manualBaseImageId unset, although manualBaseId still holds an id.
  if (!autoSelectBase) o.manualBaseImageId = manualBaseId;
  o.identityEnhance = identityEnhance;
  o.expressionWeight = expressionFollow;
  o.eyeRetargetWeight = eyeEnhance;
  o.faceSharpenAmount = faceSharpness;
  o.lipRetargetWeight = lipEnhance;
  o.replaceRange = ogpClampCropScale(replaceRange);
  return o;
}

QString ogpAutoBestDescription(bool presetGiven) {
  return presetGiven ? QStringLiteral("自动替换闭眼、侧脸、歪头、仰头、低头。")
                     : QStringLiteral("自动选择最优底图，并替换闭眼、侧脸、歪头、仰头、低头。");
}

double ogpAutoBestTileSide(double availableWidth) {
  // NaN and infinity also fall back to 394, giving (394 - 24) / 4 = 92.5. A width of 10 gives
  // -3.5, raised to 1.
  const double w = std::isfinite(availableWidth) && availableWidth > 0 ? availableWidth : 394;
  return std::clamp((w - 24) / 4, 1.0, 512.0);
}

// A side of 94 gives 235; a side of 1 gives 3, raised to 120.
int ogpAutoBestTileDecodeWidth(double tileSide) { return std::clamp(qRound(2.5 * tileSide), 120, 560); }

}  // namespace zv::ogp
