#include "service/model/async_task.h"

#include <QFuture>
#include <QPromise>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace zv {
namespace {

// Counts copies made and destroyed; a copy destroyed twice shows as more
// destroyed than made.
struct CopyCount {
  static inline int made = 0;
  static inline int destroyed = 0;
  int value = 1;
  explicit CopyCount(int v) : value(v) { ++made; }
  CopyCount(const CopyCount& other) : value(other.value) { ++made; }
  CopyCount(CopyCount&& other) noexcept : value(other.value) { ++made; }
  CopyCount& operator=(const CopyCount&) = default;
  ~CopyCount() { ++destroyed; }
};

// Unfinished until the event loop turns, so the coroutine really suspends.
QFuture<int> valueLater(std::function<int()> make) {
  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  QTimer::singleShot(0, [promise, make = std::move(make)] {
    promise->addResult(make());
    promise->finish();
  });
  return promise->future();
}

int valueOf(const CopyCount& c) { return c.value; }
QFuture<int> valueOfLater(const CopyCount& c) { return valueLater([v = c.value] { return v; }); }

// GCC 12 destroys by-copy captures of a lambda written inside a co_await
// expression twice; named first, each copy dies once.
AsyncTask<int> awaitNamedCallback() {
  const CopyCount captured(4);
  QFuture<int> reading = valueLater([captured] { return valueOf(captured); });
  co_return co_await reading;
}

// The same holds for a class-type temporary chosen by ?: in the arguments.
AsyncTask<int> awaitNamedChoice(bool first) {
  const CopyCount fallback(5);
  const CopyCount chosen = first ? CopyCount(3) : fallback;
  QFuture<int> reading = valueOfLater(chosen);
  co_return co_await reading;
}

// A conditional between futures, one of them made in place, may await the
// wrong one: the chosen future is named and awaited on its own.
AsyncTask<int> awaitChosenFuture(bool first, QFuture<int> a, QFuture<int> b) {
  QFuture<int> chosen = first ? a : QFuture<int>(b);
  co_return co_await chosen;
}

int waitFor(QFuture<int> future) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
  return future.isFinished() ? future.result() : -1;
}

TEST(AsyncTaskNamedAwait, TemporariesOfAnAwaitedCallAreDestroyedOnce) {
  struct Case {
    const char* name;
    std::function<QFuture<int>()> run;
    int expected;
  };
  const Case cases[] = {
      {"callback", [] { return QFuture<int>(awaitNamedCallback()); }, 4},
      {"choice of a new value", [] { return QFuture<int>(awaitNamedChoice(true)); }, 3},
      {"choice of a kept value", [] { return QFuture<int>(awaitNamedChoice(false)); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyCount::made = 0;
    CopyCount::destroyed = 0;
    EXPECT_EQ(waitFor(c.run()), c.expected);
    EXPECT_GT(CopyCount::made, 0);
    EXPECT_EQ(CopyCount::destroyed, CopyCount::made);
  }
}

TEST(AsyncTaskNamedAwait, ChosenFutureIsTheOneAwaited) {
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first);
    QPromise<int> a;
    QPromise<int> b;
    a.start();
    b.start();
    QFuture<int> result = awaitChosenFuture(first, a.future(), b.future());
    // The other future finishes first and must not end the wait.
    QPromise<int>& other = first ? b : a;
    QPromise<int>& chosen = first ? a : b;
    other.addResult(20);
    other.finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.isFinished());
    chosen.addResult(10);
    chosen.finish();
    EXPECT_EQ(waitFor(result), 10);
  }
}

// Reads a member after its wait, as controller coroutines do.
template <typename... Marks>
class WaitingOwner : public QObject, public Marks... {
 public:
  AsyncTask<int> readAfter(QFuture<int> later, std::shared_ptr<bool> resumed) {
    const CopyCount local(7);
    const int got = co_await later;
    *resumed = true;
    co_return got + offset + local.value;
  }
  // The same steps in a lambda that reaches the members through a pointer.
  AsyncTask<int> readAfterInLambda(QFuture<int> later, std::shared_ptr<bool> resumed) {
    return [](WaitingOwner* self, QFuture<int> wait, std::shared_ptr<bool> seen) -> AsyncTask<int> {
      const CopyCount local(7);
      const int got = co_await wait;
      *seen = true;
      co_return got + self->offset + local.value;
    }(this, std::move(later), std::move(resumed));
  }
  int offset = 100;
};

TEST(AsyncTaskOwner, AMarkedOwnersCoroutineEndsCancelledOnceItIsDeleted) {
  for (const int form : {0, 1, 2, 3}) {
    const bool inLambda = form >= 2;
    const bool deleteOwner = form % 2 == 1;
    SCOPED_TRACE(::testing::Message() << "lambda " << inLambda << ", deleted " << deleteOwner);
    CopyCount::made = 0;
    CopyCount::destroyed = 0;
    auto* owner = new WaitingOwner<AsyncStopsWithOwner>;
    auto resumed = std::make_shared<bool>(false);
    QPromise<int> answer;
    answer.start();
    QFuture<int> result = inLambda ? owner->readAfterInLambda(answer.future(), resumed).future()
                                   : owner->readAfter(answer.future(), resumed).future();
    if (deleteOwner) delete owner;
    answer.addResult(1);
    answer.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.isFinished(); }, 5000));
    EXPECT_EQ(*resumed, !deleteOwner);
    EXPECT_EQ(result.isCanceled(), deleteOwner);
    if (!deleteOwner) {
      EXPECT_EQ(result.result(), 108);
      delete owner;
    }
    // The abandoned frame's locals are destroyed with it.
    EXPECT_EQ(CopyCount::made, CopyCount::destroyed);
  }
}

}  // namespace
}  // namespace zv
