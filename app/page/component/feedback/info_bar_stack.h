// Where the info bars floating over one window stand. Bars at one alignment
// form a column: the oldest keeps the alignment's place and each newer one
// stands next to it, towards the window's middle, so that two notices of a
// page never cover each other. A bar that goes lets the others close up.
#pragma once

class QWidget;

namespace zv {

// Places every bar over [overlay] that has not been removed.
void layoutInfoBars(QWidget* overlay);

}  // namespace zv
