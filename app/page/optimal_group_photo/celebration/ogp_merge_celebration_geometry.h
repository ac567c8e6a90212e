// Where the layers of the merge celebration stand at animation time t
// (0..1 over three seconds): thumbnails fly from the strip into a slot in the
// middle of the preview, whirl there and shrink, a green flash marks the
// merge, and the fused base grows until it fills the preview's photo area.
// Rectangles are in the coordinates of the page's work area.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "page/optimal_group_photo/ogp_easing.h"

namespace zv::ogp {

// The pane's photo area: the pane without its 47-pixel toolbar and rule,
// at least 1 high.
QRectF ogpCelebrationPhotoArea(const QRectF& pane);
// The landing slot: a square on the area's centre, side 0.1 × its shorter
// side clamped to 36..72.
QRectF ogpCelebrationLandingSlot(const QRectF& photoArea);

double ogpCelebrationFusionT(double t);
double ogpCelebrationFillT(double t);
// Black over the whole overlay at this opacity.
double ogpCelebrationBackdropOpacity(double t);
// The caption "正在融合最佳合照…"; 0 when not drawn.
double ogpCelebrationCaptionOpacity(double t);

// One flying thumbnail: centre, size, squash, tilt (radians) and opacity.
struct OgpFlyingCopy {
  QPointF centre;
  QSizeF size;
  double scaleX = 1;
  double scaleY = 1;
  double rotation = 0;
  double opacity = 0;
};
// Tile [index] leaving [from] for [slot]; none while it waits, once the
// flight has faded, or for an empty rectangle.
std::optional<OgpFlyingCopy> ogpCelebrationFlyingCopy(int index, const QRectF& from, const QRectF& slot, double t);

// The whirl around the photo area's centre: group opacity (0: not drawn).
double ogpCelebrationClusterOpacity(double t);
struct OgpClusterTile {
  QPointF centre;
  double side = 0;
  double rotation = 0;
};
// Tile [index] of [count] (the whole list, built or not).
OgpClusterTile ogpCelebrationClusterTile(int index, int count, const QRectF& photoArea, const QRectF& slot, double t);

// The flash's strength k (0: not drawn).
double ogpCelebrationFlashStrength(double t);

// The merged preview's box and opacity; none before t = 0.48.
std::optional<QRectF> ogpCelebrationMergedRect(const QRectF& photoArea, double t);
double ogpCelebrationMergedOpacity(double t);

}  // namespace zv::ogp
