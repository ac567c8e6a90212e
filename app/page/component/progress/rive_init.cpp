/*
 * Starts the animation runtime at most once between resets and remembers the outcome in one
 * process-wide guard. ensureRiveInitialized answers at once from that guard or hands out the
 * future of the running attempt. Within an attempt the runtime's answer and a timer compete, and
 * the first to settle decides. A failure is final until the guard is reset.
 */
#include "page/component/progress/rive_init.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace zv {

namespace {

// The built-in runtime paints with QPainter, so it is ready as soon as asked.
bool builtInInitialised = false;

QFuture<bool> builtInInit() {
  builtInInitialised = true;
  return QtFuture::makeReadyFuture(true);
}

struct Guard {
  bool ready = false;
  bool failed = false;
  // Kept after the first start so that later callers get the same future.
  std::optional<QFuture<bool>> initFuture;
  int timeoutMs = 2000;
  std::function<QFuture<bool>()> init = builtInInit;
  std::function<bool()> initialised = [] { return builtInInitialised; };
};

Guard& guard() {
  static Guard g;
  return g;
}

QFuture<bool> initOnce() {
  auto promise = std::make_shared<QPromise<bool>>();
  // Shared by the copies of the lambdas below, so the promise gets one result whichever of them
  // comes first.
  auto settled = std::make_shared<bool>(false);
  promise->start();
  QFuture<bool> result = promise->future();
  auto settle = [promise, settled](bool value) {
    if (*settled) return;
    *settled = true;
    promise->addResult(value);
    promise->finish();
  };

  QFuture<bool> runtime;
  try {
    runtime = guard().init();
  } catch (const std::exception& e) {
    guard().failed = true;
    qDebug().noquote() << "vector-animation runtime failed to start:" << e.what();
    settle(false);
    return result;
  }
  // Reads the runtime's answer; errors and a "no" both mean failed.
  auto conclude = [settle](const QFuture<bool>& f) {
    bool ok = false;
    try {
      // A future that finished without a result counts as a no.
      ok = f.resultCount() > 0 && f.result();
    } catch (const std::exception& e) {
      guard().failed = true;
      qDebug().noquote() << "vector-animation runtime failed to start:" << e.what();
      settle(false);
      return;
    } catch (...) {
      guard().failed = true;
      qDebug().noquote() << "vector-animation runtime failed to start: unknown error";
      settle(false);
      return;
    }
    guard().ready = ok;
    if (!ok) guard().failed = true;
    settle(ok);
  };
  // A runtime that is already done needs neither timer nor watcher, so the caller gets a finished
  // future.
  if (runtime.isFinished()) {
    conclude(runtime);
    return result;
  }
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  auto* watcher = new QFutureWatcher<bool>;
  QObject::connect(timer, &QTimer::timeout, [=] {
    // Failure is recorded before the promise settles, so whoever reacts to the result already
    // finds the guard failed.
    if (!*settled) {
      guard().failed = true;
      qDebug().noquote() << "vector-animation runtime initialisation timed out after 2 s";
      settle(false);
    }
    timer->deleteLater();
  });
  QObject::connect(watcher, &QFutureWatcherBase::finished, [=] {
    watcher->deleteLater();
    // After a time-out the late answer ends here and never reaches the guard.
    if (*settled) return;
    timer->stop();
    timer->deleteLater();
    conclude(watcher->future());
  });
  // Connected first and watched second, so the finish cannot be missed.
  watcher->setFuture(runtime);
  timer->start(guard().timeoutMs);
  return result;
}

}  // namespace

bool isRiveReady() {
  Guard& g = guard();
  // Failure is asked first: a runtime whose own flag turns true after a time-out still counts as
  // not ready.
  if (g.failed) return false;
  if (g.ready) return true;
  try {
    return g.initialised();
  } catch (...) {
    return false;
  }
}

QFuture<bool> ensureRiveInitialized() {
  Guard& g = guard();
  if (isRiveReady()) {
    // Remembered so that later checks no longer have to ask the runtime's flag.
    g.ready = true;
    return QtFuture::makeReadyFuture(true);
  }
  if (g.failed) return QtFuture::makeReadyFuture(false);
  if (!g.initFuture) g.initFuture = initOnce();
  return *g.initFuture;
}

namespace rive_testing {

void setRuntime(std::function<QFuture<bool>()> init, std::function<bool()> initialised) {
  reset();
  guard().init = std::move(init);
  guard().initialised = std::move(initialised);
}

void setTimeoutMs(int ms) { guard().timeoutMs = ms; }

void reset() {
  // A fresh Guard also restores the built-in functions and the time limit, not just the outcome.
  guard() = Guard{};
  builtInInitialised = false;
}

}  // namespace rive_testing

}  // namespace zv
