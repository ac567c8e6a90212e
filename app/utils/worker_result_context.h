// What a continuation on a future that a worker finishes takes as context.
// This Qt hands then(context, ...) over on the finishing thread: it reads the
// context there and posts to it, which races with the receiver being
// destroyed on its own thread. The application object outlives every
// worker; the receiver is then checked through a QPointer on its own thread.
#pragma once

#include <QCoreApplication>

namespace zv {

inline QObject* workerResultContext() { return QCoreApplication::instance(); }

}  // namespace zv
