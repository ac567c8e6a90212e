// Over the roster preview, in photo pixels: a rounded square around every
// face that has a seat or a name, coloured by whether a person photo is
// bound, and a dark label above it with the seat ("2-3") and the name.
// Sizes meant to look constant on screen are divided by the zoom.
#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"

class QFontMetricsF;
class QPainter;

namespace zv {

// Label texts measured once for a font size and resolution: a roster's
// frames lay out the same few hundred texts over and over.
class GprLabelTextSizes {
 public:
  // The size [metrics] give [text] laid out within [maxWidth]; [fontPx] and
  // [dpi] name the font and resolution the metrics are for.
  QSizeF size(const QFontMetricsF& metrics, double fontPx, QSize dpi, double maxWidth, const QString& text);

 private:
  double font_px_ = 0;
  QSize dpi_;
  double max_width_ = 0;
  QHash<QString, QSizeF> sizes_;
};

struct GprFaceOverlayInput {
  QList<GprGroupFace> faces;  // placed or not
  bool matchColouring = false;  // the project has person photos
  double boxStroke = 2;         // the page passes 2 ÷ zoom clamped to 1..80
  double zoom = 1;              // 0 or less counts as 1
  QSizeF photoSize;
  std::optional<qint64> hoveredFaceId;
  bool rowLinesActive = false;
  // Only faces whose box meets it get a label and a box; seats are still
  // counted over every face. None: all are drawn.
  std::optional<QRectF> visible;
  // The part on screen: a label and box wholly outside it are not drawn.
  std::optional<QRectF> shown;
  // Kept between frames by the caller; none: texts are measured each time.
  GprLabelTextSizes* textSizes = nullptr;
};

// Label and box sizes in photo pixels for a zoom (0 or less counts as 1)
// and a box stroke width: fixed on screen within their limits.
struct GprFaceOverlaySizes {
  double fontPx = 11;       // clamp(11 ÷ z, 7, 48)
  double padX = 5;          // clamp(5 ÷ z, 2, 36)
  double padY = 2.5;        // clamp(2.5 ÷ z, 1, 20)
  double gapToSquare = 3;   // clamp(3 ÷ z, 1, 20)
  double gapSeatName = 6;   // clamp(6 ÷ z, 4, 22)
  double labelRadius = 2.42;  // clamp(0.22 × font, 2, 9)
  double outline = 1;       // clamp(1 ÷ z, 0.5, 6)
  double boxRadius = 4;     // clamp(2 × stroke, 2, 32)

  static GprFaceOverlaySizes forZoom(double zoom, double boxStroke);
};

class GprFaceOverlayPainter {
 public:
  explicit GprFaceOverlayPainter(GprFaceOverlayInput input) : in_(std::move(input)) {}

  // Paints in photo pixels; the size given is ignored.
  void paint(QPainter& painter, QSizeF size) const;
  // The face list compares as the same list (shared data), the rest by value.
  bool shouldRepaint(const GprFaceOverlayPainter& old) const;

  const GprFaceOverlayInput& input() const { return in_; }

 private:
  GprFaceOverlayInput in_;
};

}  // namespace zv
