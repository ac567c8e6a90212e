// A hue angle as the opaque 8-bit colour of full saturation and value.
#pragma once

#include <QColor>

namespace zv {

// Degrees, any real; 0 and 360 are red, negative hues wrap around.
QColor prHueToColor(double hue);

}  // namespace zv
