#include "utils/application_pool.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace zv {
namespace {

QMutex gLock;
QList<QPointer<QThreadPool>> gPools;
bool gSettleAtEnd = false;

void settleApplicationPools() {
  QList<QPointer<QThreadPool>> pools;
  {
    const QMutexLocker held(&gLock);
    pools.swap(gPools);
    gSettleAtEnd = false;
  }
  // Queued work runs too: a writer's queue holds files still to be saved.
  // Work may queue more on a pool already waited for: wait till all rest.
  const auto busy = [&] {
    return std::any_of(pools.begin(), pools.end(), [](const auto& pool) { return pool && pool->activeThreadCount() > 0; });
  };
  do {
    for (const auto& pool : pools)
      if (pool) pool->waitForDone();
  } while (busy());
}

}  // namespace

QThreadPool* makeApplicationPool(int threads) {
  auto* pool = new QThreadPool(QCoreApplication::instance());
  pool->setMaxThreadCount(threads);
  const QMutexLocker held(&gLock);
  gPools.append(pool);
  // The application's end runs its routines before it deletes Qt's pool.
  if (!gSettleAtEnd) qAddPostRoutine(&settleApplicationPools);
  gSettleAtEnd = true;
  return pool;
}

}  // namespace zv
