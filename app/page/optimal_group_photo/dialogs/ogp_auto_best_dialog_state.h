// What one opening of the one-click best group photo dialog holds, and the
// sizes of its base-image grid. Nothing is kept between openings.
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

struct OgpAutoBestDialogState {
  QList<OgpImageModel> images;  // the controller's list at opening
  qint64 currentImageId = 0;
  bool presetGiven = false;
  bool autoSelectBase = true;
  qint64 manualBaseId = 0;
  double replaceRange = 2.3;
  double faceSharpness = 0.2;
  bool identityEnhance = true;
  double expressionFollow = 1.0;
  double eyeEnhance = 0.0;
  double lipEnhance = 0.0;
  bool allowAutoFaceEdit = false;

  // The state at opening: the current image is the selected one, else the
  // first; a preset base turns the automatic choice off. None without images.
  static std::optional<OgpAutoBestDialogState> opening(const QList<OgpImageModel>& images,
                                                       const std::optional<OgpImageModel>& selected,
                                                       const std::optional<OgpImageModel>& presetManualBase);

  // Turning the automatic choice off goes back to the current image.
  void setAutoSelectBase(bool on);
  // The grid shows while the base is chosen by hand and no preset was given.
  bool baseGridShown() const { return !presetGiven && !autoSelectBase; }
  // What "开始合成" hands to the run; the locked sliders' values as they stand.
  OgpAutoBestOptions runOptions() const;
};

// "自动替换…" with a preset base, "自动选择最优底图，并替换…" without.
QString ogpAutoBestDescription(bool presetGiven);

// A grid tile's side for the width the grid gets: clamp((W − 24) / 4, 1, 512),
// with W = 394 when the width is not positive.
double ogpAutoBestTileSide(double availableWidth);

// The width a tile's picture is decoded at: 2.5 × side, rounded, 120..560.
int ogpAutoBestTileDecodeWidth(double tileSide);

}  // namespace zv::ogp
