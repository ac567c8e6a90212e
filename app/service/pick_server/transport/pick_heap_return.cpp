#include "service/pick_server/transport/pick_heap_return.h"

#include "service/pick_server/transport/pick_loop_anchor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zv {

namespace {
// Long enough that a burst of endings costs one walk of the heap, short
// enough that a flood's churn does not keep its leftovers for long.
constexpr int kHeapReturnAfterMs = 1000;
}  // namespace

bool pickReturnFreedHeapNow() {
#if defined(__GLIBC__)
  return ::malloc_trim(0) != 0;
#else
  return false;
#endif
}

void pickReturnFreedHeapSoon() {
  static thread_local QPointer<QTimer> timer;
  QObject* anchor = pickLoopAnchor();
  if (!anchor) return;
  if (!timer) {
    timer = new QTimer(anchor);
    timer->setSingleShot(true);
    timer->setInterval(kHeapReturnAfterMs);
    // The walk takes longer the more the program holds: never on the
    // interface's thread.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [] { QThreadPool::globalInstance()->start([] { pickReturnFreedHeapNow(); }); });
  }
  // Not restarted while armed: endings that never pause still get it.
  if (!timer->isActive()) timer->start();
}

}  // namespace zv
