// The preview's face labels and boxes kept as a picture in screen pixels:
// a roster of hundreds of faces costs milliseconds of text layout a frame,
// while the frames of the row lines' growth and of a still photo show the
// same labels. The picture is drawn again only when something it shows
// changes (faces, zoom or position, hover, colouring, the lines' state).
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QTransform>

#include "page/component/group_photo_roster/gpr_face_overlay_painter.h"

class QPainter;

namespace zv {

class GprOverlayLayer {
 public:
  // From this many faces on screen on, the labels go through the picture;
  // fewer are drawn straight, which costs less than keeping a picture.
  static constexpr int kMinFaces = 40;

  // Paints the overlay of [input] on [painter] (set up in photo pixels),
  // through the picture when it pays.
  void paint(QPainter& painter, const GprFaceOverlayInput& input);

  // How many times the picture was drawn anew (for tests).
  int renders() const { return renders_; }

 private:
  struct Key {
    const GprGroupFace* faces = nullptr;
    qsizetype count = 0;
    bool matchColouring = false;
    double boxStroke = 0;
    double zoom = 0;
    QSizeF photoSize;
    std::optional<qint64> hovered;
    bool rowLinesActive = false;
    std::optional<QRectF> visible;
    std::optional<QRectF> shown;
    QTransform transform;
    QRect area;
    qreal pixelRatio = 1;
    int dpiX = 0, dpiY = 0;
    bool operator==(const Key&) const = default;
  };

  GprLabelTextSizes text_sizes_;
  QImage picture_;
  std::optional<Key> key_;
  // Held so that the list the key points at is never freed and its
  // address taken by another list.
  QList<GprGroupFace> faces_;
  int renders_ = 0;
};

}  // namespace zv
