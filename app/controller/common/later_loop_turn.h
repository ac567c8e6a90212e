// A wait that lets the interface breathe in the middle of long work on its
// thread: the future finishes on a later turn of the event loop, never at
// once.
#pragma once

#include <QFuture>

namespace zv {

QFuture<void> laterLoopTurn();

}  // namespace zv
