#include "service/pick_server/transport/pick_loop_anchor.h"

#include <QCoreApplication>
#include <QThread>

namespace zv {

namespace {
thread_local PickLoopAnchor* tl_anchor = nullptr;
}  // namespace

QObject* pickLoopAnchor() {
  if (tl_anchor) return tl_anchor;
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->thread() == QThread::currentThread() ? app : nullptr;
}

PickLoopAnchor::PickLoopAnchor() { tl_anchor = this; }

PickLoopAnchor::~PickLoopAnchor() {
  // Its children go first, while it is still the anchor they may ask for.
  while (!children().isEmpty()) delete children().first();
  tl_anchor = nullptr;
}

}  // namespace zv
