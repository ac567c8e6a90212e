/*
 * Drives whenFinished with hand-made promises: one cancelled, one given a value and one whose
 * context dies first. The watcher reports through the event loop, so the tests spin it before they
 * check.
 */
#include "utils/future_chain.h"

#include <QCoreApplication>
#include <QObject>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

// A cancelled future has no value: the failure branch runs, never the value one.
TEST(FutureChain, CancelledFutureReachesTheFailureBranch) {
  QObject context;
  QPromise<int> promise;
  promise.start();
  bool okCalled = false;
  bool failCalled = false;
  whenFinished(&context, promise.future(), [&](int) { okCalled = true; }, [&](std::exception_ptr) { failCalled = true; });
  promise.future().cancel();
  promise.finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return failCalled; }, 2000));
  EXPECT_FALSE(okCalled);
}

TEST(FutureChain, ValueReachesTheValueBranchUnlessTheContextIsGone) {
  int seen = 0;
  {
    QObject context;
    QPromise<int> promise;
    promise.start();
    whenFinished(&context, promise.future(), [&](int v) { seen = v; }, [](std::exception_ptr) {});
    promise.addResult(7);
    promise.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen == 7; }, 2000));
  }
  auto* context = new QObject;
  QPromise<int> late;
  late.start();
  whenFinished(context, late.future(), [&](int v) { seen = v; }, [](std::exception_ptr) {});
  // Deleting the context also deletes the watcher, which is its child, so the finish below has
  // nobody left to report to.
  delete context;
  late.addResult(9);
  late.finish();
  QCoreApplication::processEvents();
  // Still the 7 from the first half: the 9 did not reach the callback.
  EXPECT_EQ(seen, 7);
}

}  // namespace
}  // namespace zv
