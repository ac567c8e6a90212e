// What the group-photo preview shows and may do, as the detail image pane
// hands it over on every change of the detail controller. Absent actions
// remove their controls.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"
#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// The face tap: the face and the anchor (its square's top-right corner) in
// global coordinates.
using OgpFaceTap = std::function<void(const OgpFaceModel& face, QPoint globalPos)>;

struct OgpOverlayInputs {
  OgpImageModel image;
  QString workBasePath;
  QSizeF logicalSize{800, 600};
  QList<OgpFaceModel> faces;
  QSet<qint64> replacedFaceIds;
  QString displayPath;
  int fusedEpoch = 0;
  std::optional<QByteArray> fusedRgba;
  bool comparing = false;
  std::function<void(bool)> onCompareChange;
  bool canRestore = false;
  std::function<void()> restoreAll;
  bool canBake = false;
  std::function<void()> bake;
  bool bakeRunning = false;
  OgpFaceTap faceTap;
  std::function<void(const OgpFaceModel&)> restoreFace;
  std::function<void(const OgpFaceModel&)> deleteFace;
  // The framed region in pixels of the image row's stored size.
  std::function<QFuture<void>(const QRectF&)> addFacesInRegion;
  bool addingFaces = false;
  bool issueMarkHighlight = false;
  std::function<QFuture<bool>(bool)> issueMarkToggle;
  bool celebrationCovering = false;
  OgpRetouchTool tool = OgpRetouchTool::select;
  QList<OgpCloneStampStroke> strokes;
  bool panMode = false;
  std::function<void()> undo;
  std::function<void()> redo;
  bool canUndo = false;
  bool canRedo = false;
};

}  // namespace zv::ogp
