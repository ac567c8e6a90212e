/*
 * Maps the animation time t to positions, sizes and opacities through pure functions that keep no
 * state, so they can be asked in whatever order and for a single frame. The layers overlap on
 * purpose: copies fly and fade until 0.38, the whirl is on from 0.22 to 0.56, the flash falls
 * between 0.48 and 0.52, and the merged picture appears from 0.48. ogpCelebrationFusionT drives
 * the whirl's angle, radius and opacity together. Moving one time constant shifts one layer
 * against the others.
 */
#include "page/optimal_group_photo/celebration/ogp_merge_celebration_geometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::ogp {

namespace {

double celebrationClamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// k is not clamped here: an ease that runs past 1 carries the rectangle beyond b, which the
// settling phase of ogpCelebrationMergedRect relies on.
QRectF celebrationLerpRect(const QRectF& a, const QRectF& b, double k) {
  return QRectF(a.left() + (b.left() - a.left()) * k, a.top() + (b.top() - a.top()) * k,
                a.width() + (b.width() - a.width()) * k, a.height() + (b.height() - a.height()) * k);
}

QRectF celebrationScaledAbout(const QRectF& r, double factor) {
  const QSizeF size = r.size() * factor;
  return QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

// The top stays 47 below the pane's top even when the pane is shorter than that; only the height
// is kept from going below 1.
QRectF ogpCelebrationPhotoArea(const QRectF& pane) {
  return QRectF(pane.left(), pane.top() + 47, pane.width(), std::max(pane.height() - 47, 1.0));
}

QRectF ogpCelebrationLandingSlot(const QRectF& photoArea) {
  const double side = std::clamp(0.1 * std::min(photoArea.width(), photoArea.height()), 36.0, 72.0);
  return QRectF(photoArea.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

// Runs from 0 to 1 between t = 0.24 and 0.48, so t = 0.36 gives 0.5.
double ogpCelebrationFusionT(double t) { return celebrationClamp01((t - 0.24) / 0.24); }

double ogpCelebrationFillT(double t) { return celebrationClamp01((t - 0.5) / 0.4); }

// The ease's input is capped at 1, reached at t = 1 / 2.6, about 0.385; from then on the opacity
// stands still.
double ogpCelebrationBackdropOpacity(double t) { return 0.275 * ogpEaseOut(std::min(2.6 * t, 1.0)); }

double ogpCelebrationCaptionOpacity(double t) {
  if (t <= 0.04 || t >= 0.56) return 0;
  // Full until 0.3, then a straight line down to 0 at t = 0.5.
  return t < 0.3 ? 1.0 : celebrationClamp01(1 - (t - 0.3) / 0.2);
}

std::optional<OgpFlyingCopy> ogpCelebrationFlyingCopy(int index, const QRectF& from, const QRectF& slot, double t) {
  if (from.isEmpty() || t >= 0.44 || ogpCelebrationFusionT(t) >= 0.92) return std::nullopt;
  // The fade depends on t alone, not on index: it runs from 0.22 to 0.38 for the whole group, so
  // late starters fade while still in flight.
  const double fade = 1 - celebrationClamp01((t - 0.22) / 0.16);
  if (fade <= 0) return std::nullopt;
  // Starts are staggered by 0.022 and a flight takes 0.28: index 0 flies from 0.02 to 0.30, index
  // 3 from 0.086 to 0.366.
  const double p = celebrationClamp01((t - 0.02 - 0.022 * index) / 0.28);
  if (p <= 0) return std::nullopt;
  const double e = ogpEaseInOutCubic(p);
  const QPointF s = from.center();
  const QPointF c = slot.center();
  // Distance as a share of 680 pixels; longer flights arc higher and sink deeper at the end.
  const double d = celebrationClamp01(QLineF(s, c).length() / 680);
  OgpFlyingCopy copy;
  // y grows downwards, so the sine term lifts the copy in mid-flight and is 0 at both ends. The e
  // * e term remains at landing and leaves the copy 18 to 70 pixels below the slot's centre.
  copy.centre = QPointF(s.x() + (c.x() - s.x()) * e,
                        s.y() + (c.y() - s.y()) * e - std::sin(std::numbers::pi * e) * (42 + 76 * d) +
                            e * e * (18 + 52 * d));
  const QSizeF target = slot.size() * (0.94 + 0.14 * (1 - e));
  const double k = ogpEaseOut(e);
  copy.size = QSizeF(from.width() + (target.width() - from.width()) * k,
                     from.height() + (target.height() - from.height()) * k);
  // The squash takes the last fifth of the eased flight. Its sine is 0 at both ends, so the copy
  // returns to its shape; at e = 0.9 it is 1.12 wide and 0.9 high.
  const double squash = celebrationClamp01((e - 0.8) / 0.2);
  copy.scaleX = 1 + 0.12 * std::sin(std::numbers::pi * squash);
  copy.scaleY = 1 - 0.1 * std::sin(std::numbers::pi * squash);
  const double sigma = c.x() >= s.x() ? 1.0 : -1.0;
  copy.rotation = sigma * (0.09 * (1 - e) + 0.04 * squash);
  copy.opacity = ogpEaseOut(p) * fade;
  return copy;
}

double ogpCelebrationClusterOpacity(double t) {
  if (t < 0.22 || t >= 0.56) return 0;
  const double f = ogpEaseInOutCubic(ogpCelebrationFusionT(t));
  // Starts at 0.65, is full at f = 0.5, and fades from f = 0.65 to nothing at f = 1.
  const double g = (0.65 + 0.35 * std::sin(std::numbers::pi * f)) * (1 - celebrationClamp01((f - 0.65) / 0.35));
  return celebrationClamp01(g);
}

OgpClusterTile ogpCelebrationClusterTile(int index, int count, const QRectF& photoArea, const QRectF& slot, double t) {
  const double f = ogpEaseInOutCubic(ogpCelebrationFusionT(t));
  // Keeps the division below valid when count is 0.
  const int n = std::max(count, 1);
  const double turn = 3.2 * std::numbers::pi * f;
  const double theta = 2 * std::numbers::pi * index / n + turn;
  // The radius shrinks from 1.15 to 0.1725 slot widths while the ring makes 1.6 turns; a 66-pixel
  // slot gives 75.9 down to about 11.4.
  const double r = 1.15 * slot.width() * (1 - 0.85 * f);
  OgpClusterTile tile;
  tile.centre = photoArea.center() + QPointF(r * std::cos(theta), r * std::sin(theta));
  tile.rotation = 0.07 * index + turn;
  tile.side = (0.9 + 0.15 * std::sin(0.7 * index + turn)) * 0.92 * slot.width();
  return tile;
}

double ogpCelebrationFlashStrength(double t) {
  if (t < 0.46 || t > 0.6) return 0;
  const double x = celebrationClamp01((t - 0.48) / 0.1);
  // A tent over x that peaks at x = 0.2 (t = 0.5) and is back to 0 at x = 0.4 (t = 0.52).
  return ogpEaseOut(celebrationClamp01(1 - std::abs(x - 0.2) / 0.2));
}

std::optional<QRectF> ogpCelebrationMergedRect(const QRectF& photoArea, double t) {
  if (t < 0.48) return std::nullopt;
  const QRectF small = celebrationScaledAbout(photoArea, 0.12);
  const QRectF big = celebrationScaledAbout(photoArea, 1.08);
  // Held at 0.12 of the area until t = 0.5, then grown to 1.08 by 0.72; the next line starts from
  // that same rectangle, so there is no jump.
  if (t < 0.72) return celebrationLerpRect(small, big, ogpEaseOutCubic(celebrationClamp01((t - 0.5) / 0.22)));
  return celebrationLerpRect(big, photoArea, ogpEaseOutBack(celebrationClamp01((t - 0.72) / 0.16)));
}

double ogpCelebrationMergedOpacity(double t) {
  if (t < 0.48) return 0;
  return t < 0.58 ? celebrationClamp01(ogpEaseOut((t - 0.48) / 0.1)) : 1.0;
}

}  // namespace zv::ogp
