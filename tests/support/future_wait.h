// Waiting on futures in tests: the event loop runs until the future is
// finished, and a wait that runs out fails the test where it was called.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFuture>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace zv::testing_support {

inline constexpr int kFutureWaitMs = 10000;

// True once [future] is finished; false, with a test failure, after [ms].
template <typename T>
[[nodiscard]] bool awaitFuture(const QFuture<T>& future, int ms = kFutureWaitMs) {
  if (QTest::qWaitFor([&future] { return future.isFinished(); }, ms)) return true;
  ADD_FAILURE() << "future not finished within " << ms << " ms";
  return false;
}

// The result of [future] once finished. A wait that runs out fails the test
// and gives a default value; an exception in the future reaches the caller.
template <typename T>
T awaitResult(QFuture<T> future, int ms = kFutureWaitMs) {
  if (!awaitFuture(future, ms)) return T{};
  return future.result();
}

// Runs what is already queued on the event loop (continuations of finished
// futures, queued signals, deferred deletes) for a few rounds, without
// waiting for time to pass: for checks that something did not happen.
inline void processPendingEvents(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace zv::testing_support
