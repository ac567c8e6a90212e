#include "utils/shared_pool_threads.h"

#include "utils/pool_threads_up_front.h"

#include <QThreadPool>

namespace zv {

void makeSharedPoolThreadsHere() {
  static bool made = false;
  if (made) return;
  made = true;
  // Bounded: a pool already busy would otherwise hold the waiting steps.
  makePoolThreadsUpFront(*QThreadPool::globalInstance(), {}, std::chrono::seconds(2));
}

}  // namespace zv
