#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>

#include <optional>

namespace zv {

// One brush stroke in the canvas's logical image units (photo pixels over
// the device pixel ratio that held when the photo's size was read).
struct IpStrokeData {
  static constexpr double kDefaultBrushRadius = 0.15;
  QList<QPointF> points;
  double brushRadius = kDefaultBrushRadius;
  bool isErase = false;
  bool operator==(const IpStrokeData&) const = default;
};

// One photo's edits: its strokes, oldest first, how many leading strokes
// the inpainted preview holds, and whether a preview exists.
struct IpImageEditData {
  QList<IpStrokeData> strokes;
  qint64 confirmedStrokeCount = 0;
  bool hasEdits = false;

  // Compact JSON with the keys v, strokes, confirmedStrokeCount, hasEdits
  // in that order (each stroke points, brushRadius, isErase); coordinates
  // and radii always carry a fraction.
  QByteArray toJson() const;
  // Missing or null keys take their defaults; any value of another form
  // (a count of 2.0, a point of one number, a text for a flag) refuses the
  // whole text.
  static std::optional<IpImageEditData> fromJson(const QByteArray& text);
  bool operator==(const IpImageEditData&) const = default;
};

}  // namespace zv
