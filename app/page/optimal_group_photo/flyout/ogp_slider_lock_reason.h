// The line the face flyout shows over sliders that cannot change the photo,
// saying why (for example that the installed expression model cannot
// change expressions).
#pragma once

class QLabel;
class QWidget;

namespace zv::ogp {

// A wrapped label in the flyout's warning colour, empty.
QLabel* ogpSliderLockReasonLabel(QWidget* parent);

}  // namespace zv::ogp
