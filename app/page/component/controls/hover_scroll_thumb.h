// A vertical scroll bar whose thumb shows only while the pointer is over
// its scroll area, as the photo strips and the background grid want: the
// bar keeps its width, so nothing moves when the thumb comes and goes.
#pragma once

class QAbstractScrollArea;

namespace zv {

void showScrollThumbOnlyOnHover(QAbstractScrollArea* area);
// Whether the thumb is drawn now (tests).
bool scrollThumbShown(const QAbstractScrollArea* area);

}  // namespace zv
