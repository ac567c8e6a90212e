// Halved copies of a photo so that each frame draws from the level nearest
// its display size, never the full image.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <vector>

namespace zv {

class ImagePyramid {
 public:
  ImagePyramid() = default;
  // Level 0 is [image] (premultiplied ARGB); each next level halves both
  // sides with a 2 x 2 box filter until the longer side is 512 or less.
  explicit ImagePyramid(const QImage& image);

  bool isNull() const { return levels_.empty(); }
  QSize size() const { return isNull() ? QSize() : levels_.front().size(); }
  int levelCount() const { return int(levels_.size()); }
  const QImage& level(int i) const { return levels_[size_t(i)]; }

  // The coarsest level that still has at least as many pixels as the
  // display at [scale] (display pixels per level-0 pixel).
  int levelFor(double scale) const;

  // Draws the part of the image inside [exposed] (level-0 coordinates) with
  // the painter's transform mapping level-0 pixels to the device.
  void draw(QPainter& painter, const QRectF& exposed, double scale) const;

  static QImage halve(const QImage& image);

 private:
  std::vector<QImage> levels_;
};

}  // namespace zv
