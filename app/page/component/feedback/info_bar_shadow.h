// The soft shadow under an info bar's card, drawn by the bar itself: a
// shadow effect on the card inside the bar's fading effect nests two
// effects, which Qt cannot paint (its inner painter never becomes active).
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

namespace zv {

inline constexpr int kInfoBarShadowBlur = 5;  // pixels the shadow spreads past the card
inline constexpr QPoint kInfoBarShadowOffset{0, 4};

// A transparent image kInfoBarShadowBlur larger than [card] on every side,
// holding a rounded rectangle of [card] (corner radius 8) in black at
// 45 %, blurred; an empty size gives a null image.
QImage infoBarShadow(QSize card);

}  // namespace zv
