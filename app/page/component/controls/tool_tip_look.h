// The look of every tool tip of the program: the platform's light tips
// would stand out on the dark pages.
#pragma once

namespace zv {

// Sets the tool tips' colours and font for the whole application; once, at
// start-up, before any tip is shown.
void installToolTipLook();

}  // namespace zv
