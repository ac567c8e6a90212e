/*
 * Runs two animations, one for the cell the pointer entered and one for the cell it left, and
 * turns their values into a scale. setHovered() hands the growing cell over to the shrinking side.
 * Each frame emits changed(), so that the owner can repaint that cell.
 */
#include "page/pick_photo/grid/pick_cell_hover_zoom.h"

#include <algorithm>
#include <cmath>

namespace zv {

PickCellHoverZoom::PickCellHoverZoom(QObject* parent) : QObject(parent) {
  connect(&grow_, &QVariantAnimation::valueChanged, this, [this] {
    if (grow_index_ >= 0) emit changed(grow_index_);
  });
  connect(&shrink_, &QVariantAnimation::valueChanged, this, [this] {
    if (shrink_index_ >= 0) emit changed(shrink_index_);
  });
}

double PickCellHoverZoom::progressOf(int index) const {
  if (index < 0) return 0;
  if (index == grow_index_ && grow_.currentValue().isValid()) return grow_.currentValue().toDouble();
  if (index == shrink_index_ && shrink_.currentValue().isValid()) return shrink_.currentValue().toDouble();
  return 0;
}

double PickCellHoverZoom::scaleOf(int index) const { return 1 + (kPickHoverZoomScale - 1) * progressOf(index); }

void PickCellHoverZoom::run(QVariantAnimation& animation, double from, double to) {
  // A cell part of the way there takes the part of the time that is left.
  animation.setStartValue(from);
  animation.setEndValue(to);
  // From 0.25 to 1 takes 150 ms; equal ends still get 1 ms.
  animation.setDuration(std::max(1, int(std::lround(kPickHoverZoomMs * std::abs(to - from)))));
  animation.start();
}

void PickCellHoverZoom::setHovered(int index) {
  if (index == grow_index_) return;
  // Both progresses are read before the indices move, since progressOf() finds a cell by them.
  const double entering = progressOf(index);
  const int left = grow_index_;
  const double leaving = progressOf(left);
  grow_.stop();
  shrink_.stop();
  grow_index_ = index;
  shrink_index_ = left;
  if (left >= 0) run(shrink_, leaving, 0);
  if (index >= 0) run(grow_, entering, 1);
}

void PickCellHoverZoom::reset() {
  grow_.stop();
  shrink_.stop();
  grow_index_ = -1;
  shrink_index_ = -1;
}

}  // namespace zv

#include "moc_pick_cell_hover_zoom.cpp"
