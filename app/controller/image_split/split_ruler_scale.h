// The measures of the image split tool's pixel ruler and dashed cut lines:
// which ticks a ruler shows for a visible pixel range, which are labelled,
// how deep they are and where the labels go; the dashes of a cut line.
#pragma once

#include <QList>
#include <QPair>

namespace zv {

// The pixel distance between labelled ticks for `span` pixels shown over a
// ruler `length` long.
int rulerMajorStep(int span, double length);
// Every how many major ticks one is labelled (at most about fourteen labels).
int rulerLabelEvery(int span, int step);

struct RulerTick {
  int value = 0;  // picture pixel
  double position = 0;  // along the ruler
  bool major = false;
  bool labelled = false;
};

// The ticks of a ruler `length` long over the picture's pixels startPixel ..
// endPixel (the whole picture when that range is empty after clamping).
// Empty when the picture has no pixels.
QList<RulerTick> rulerTicks(int totalPixels, int startPixel, int endPixel, double length);

// Across a ruler `depth` deep: the label band at the outer side and the room
// of the ticks at the inner side.
struct RulerBands {
  double band = 0;
  double tickRoom = 0;
};
RulerBands rulerBands(double depth);
// Tick lengths within the tick room.
inline double rulerTickLength(const RulerBands& b, bool major) { return (major ? 0.62 : 0.28) * b.tickRoom; }
// Distance of a label from the ruler's outer edge.
double rulerLabelOffset(const RulerBands& b, double textHeight);
// Left edge of a label of a horizontal ruler `width` wide.
double rulerHorizontalLabelLeft(double position, double textWidth, double width);
// Where a label of a vertical ruler `height` high starts (it reads upwards
// from there).
double rulerVerticalLabelAnchor(double position, double textWidth, double height);

// The dashes of a line `length` long: 6 drawn, 6 left out.
QList<QPair<double, double>> dashSegments(double length);

}  // namespace zv
