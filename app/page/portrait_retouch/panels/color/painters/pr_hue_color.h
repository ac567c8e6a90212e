// A hue angle as the opaque 8-bit colour of full saturation and value.
#pragma once

#include <QColor>

namespace zv {

// Degrees, any real; 0 and 360 are red, negative hues wrap around.
QColor prHueToColor(double hue);

// White at `opacity` in [0, 1].
inline QColor whiteAt(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }

}  // namespace zv
