// Columns and rows made the way every screen makes them: the margins around
// and the spacing between in one call. [owner] is the widget laid out, or
// nullptr for a box that goes inside another layout. The layout belongs to
// [owner] (or to the layout it is added to). A [spacing] of -1 keeps the
// style's, as a box that is given none.
#pragma once

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>

class QWidget;

namespace zv {

QVBoxLayout* columnLayout(QWidget* owner, const QMargins& margins, int spacing = -1);
QHBoxLayout* rowLayout(QWidget* owner, const QMargins& margins, int spacing = -1);

}  // namespace zv
