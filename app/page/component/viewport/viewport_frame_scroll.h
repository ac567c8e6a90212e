// The last frame a zoomable viewport drew, kept in device pixels while the
// view pans: when only the offset moved, and by whole device pixels, the
// frame is moved in place and only the strips the pan uncovers are drawn.
// Scaled blits, fills and text land on the same device pixels after such a
// move, so the frame shows what drawing it whole would.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <functional>

class QPainter;

namespace zv {

// Moves [image]'s pixels by [shift] whole pixels in place; what moves in
// from outside keeps its old pixels (the caller draws it anew). A shift as
// large as the image leaves it as it was.
void scrollImagePixels(QImage& image, QPoint shift);

class ViewportFrameScroll {
 public:
  // Draws the part [area] of the frame (viewport units, the painter clipped
  // to it and untransformed): its background and its content.
  using DrawArea = std::function<void(QPainter& painter, const QRect& area)>;

  // Paints a frame of [view] (viewport units) at [offset] and [scale] onto
  // [painter] and returns true, or returns false having drawn nothing, and
  // the caller draws the frame itself. [unchanged]: nothing but the offset
  // changed since the previous call. The frame is kept from the first pan
  // on; any other change lets it go.
  bool paint(QPainter& painter, QSize view, double pixelRatio, QPointF offset, double scale, bool unchanged,
             const DrawArea& draw);
  void release();

  // Read by tests: frames drawn whole into the kept picture, and frames
  // moved with only their uncovered strips drawn.
  int wholeFrames() const { return whole_frames_; }
  int scrolledFrames() const { return scrolled_frames_; }
  bool holdsFrame() const { return !frame_.isNull(); }

 private:
  void drawInto(const QPainter& like, const QRect& area, const DrawArea& draw);

  QImage frame_;
  QSize view_;
  double ratio_ = 0;
  double scale_ = 0;
  QPointF offset_;
  bool seen_ = false;
  int whole_frames_ = 0;
  int scrolled_frames_ = 0;
};

}  // namespace zv
