// The line icons of the project page's toolbar, drawn as vectors so they
// stay sharp at 12 to 16 pixels in the button's text colour.
#pragma once

#include <QColor>
#include <QPixmap>

namespace zv::fc {

enum class FcToolbarIcon { people, addPerson, play, refresh, scenes, naming };

// [icon] drawn in a [size] by [size] logical-pixel square.
QPixmap fcToolbarIconPixmap(FcToolbarIcon icon, int size, const QColor& colour, double devicePixelRatio = 2.0);

}  // namespace zv::fc
