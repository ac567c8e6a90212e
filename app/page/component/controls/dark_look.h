// The dark palette every plain widget of the program takes: check boxes,
// the file pickers and any control without a look of its own would
// otherwise show the platform's light colours on the dark pages.
#pragma once

#include <QPalette>

namespace zv {

QPalette darkAppPalette();

// Sets the toolkit's own style and the dark palette for the whole
// application; once, at start-up, before any window is shown.
void installDarkAppLook();

}  // namespace zv
