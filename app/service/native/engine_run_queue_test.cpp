// Runs and takes of one result slot as units: overlapping callers each get
// their own result, against a fake slot that behaves like the engine's.
#include "engine_run_queue.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace zv {
namespace {

// One process-wide slot: a run stores its value when it finishes, the take
// empties it and fails when empty. Runs finish when the test says so.
struct FakeSlot {
  std::optional<int> stored;
  std::vector<std::shared_ptr<QPromise<int>>> running;  // progress streams still open
  std::vector<int> values;
  int takes = 0;

  std::function<QFuture<int>()> run(int value) {
    return [this, value] {
      auto p = std::make_shared<QPromise<int>>();
      p->start();
      p->addResult(value * 10);  // one progress item
      running.push_back(p);
      values.push_back(value);
      return p->future();
    };
  }
  void finishRun(std::size_t i) {
    stored = values[i];
    running[i]->finish();
  }
  QFuture<int> take() {
    ++takes;
    if (!stored) {
      return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(std::runtime_error("empty")));
    }
    return QtFuture::makeReadyFuture(*std::exchange(stored, std::nullopt));
  }
};

template <typename T>
bool settle(const QFuture<T>& f) {
  return QTest::qWaitFor([&] { return f.isFinished(); }, 5000);
}

TEST(EngineRunQueue, OverlappingRunsEachTakeTheirOwnResult) {
  EngineRunQueue queue;
  FakeSlot slot;
  std::vector<std::shared_ptr<QPromise<int>>> results;
  std::vector<QFuture<int>> streams;
  for (int v = 1; v <= 4; ++v) {
    auto r = std::make_shared<QPromise<int>>();
    results.push_back(r);
    streams.push_back(runThenTake<int, int>(queue, slot.run(v), [&slot] { return slot.take(); }, r));
  }
  // Only the first unit runs; the others wait for its take.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 1; }, 5000));
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == i + 1; }, 5000));
    EXPECT_EQ(slot.running.size(), i + 1) << "a later run started before the take of the earlier one";
    slot.finishRun(i);
    ASSERT_TRUE(settle(results[i]->future()));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[std::size_t(i)]->future().result(), i + 1);
    ASSERT_TRUE(settle(streams[std::size_t(i)]));
    EXPECT_EQ(streams[std::size_t(i)].results(), QList<int>{(i + 1) * 10});
  }
  EXPECT_EQ(slot.takes, 4);
}

TEST(EngineRunQueue, CancelledStreamStillWaitsForTheRunThenTakes) {
  EngineRunQueue queue;
  FakeSlot slot;
  auto first = std::make_shared<QPromise<int>>();
  auto second = std::make_shared<QPromise<int>>();
  QFuture<int> s1 = runThenTake<int, int>(queue, slot.run(1), [&slot] { return slot.take(); }, first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 1; }, 5000));
  s1.cancel();
  QFuture<int> s2 = runThenTake<int, int>(queue, slot.run(2), [&slot] { return slot.take(); }, second);
  QTest::qWait(0);
  EXPECT_EQ(slot.running.size(), 1u) << "the cancelled run is still in the engine";
  slot.finishRun(0);
  ASSERT_TRUE(settle(first->future()));
  EXPECT_EQ(first->future().result(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 2; }, 5000));
  slot.finishRun(1);
  ASSERT_TRUE(settle(second->future()));
  EXPECT_EQ(second->future().result(), 2);
  ASSERT_TRUE(settle(s2));
}

TEST(EngineRunQueue, CallerCancelledBeforeItsTurnSkipsTheRun) {
  EngineRunQueue queue;
  FakeSlot slot;
  auto first = std::make_shared<QPromise<int>>();
  auto skipped = std::make_shared<QPromise<int>>();
  runThenTake<int, int>(queue, slot.run(1), [&slot] { return slot.take(); }, first);
  QFuture<int> s2 = runThenTake<int, int>(queue, slot.run(2), [&slot] { return slot.take(); }, skipped);
  s2.cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 1; }, 5000));
  slot.finishRun(0);
  ASSERT_TRUE(settle(skipped->future()));
  EXPECT_TRUE(skipped->future().isCanceled());
  EXPECT_EQ(slot.running.size(), 1u);
  EXPECT_EQ(slot.takes, 1);
}

TEST(EngineRunQueue, StartThatThrowsFailsBothFuturesAndFreesTheQueue) {
  EngineRunQueue queue;
  FakeSlot slot;
  auto failed = std::make_shared<QPromise<int>>();
  QFuture<int> s = runThenTake<int, int>(
      queue, [] () -> QFuture<int> { throw std::runtime_error("not bound"); }, [&slot] { return slot.take(); },
      failed);
  ASSERT_TRUE(settle(failed->future()));
  EXPECT_THROW(failed->future().waitForFinished(), std::runtime_error);
  EXPECT_THROW(s.waitForFinished(), std::runtime_error);
  auto next = std::make_shared<QPromise<int>>();
  runThenTake<int, int>(queue, slot.run(5), [&slot] { return slot.take(); }, next);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 1; }, 5000));
  slot.finishRun(0);
  ASSERT_TRUE(settle(next->future()));
  EXPECT_EQ(next->future().result(), 5);
}

// A run that fails stores nothing: its take can only say the slot is empty,
// so the caller hears the run's own failure. A failed run that stored an
// outcome still hands over that outcome.
TEST(EngineRunQueue, ARunThatFailedWithoutAResultAnswersWithItsOwnFailure) {
  EngineRunQueue queue;
  FakeSlot slot;
  auto lost = std::make_shared<QPromise<int>>();
  runThenTake<int, int>(queue, slot.run(1), [&slot] { return slot.take(); }, lost);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 1; }, 5000));
  slot.running[0]->setException(std::make_exception_ptr(std::invalid_argument("图片无法正常处理")));
  slot.running[0]->finish();
  ASSERT_TRUE(settle(lost->future()));
  try {
    lost->future().waitForFinished();
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "图片无法正常处理");
  }

  auto kept = std::make_shared<QPromise<int>>();
  runThenTake<int, int>(queue, slot.run(2), [&slot] { return slot.take(); }, kept);
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.running.size() == 2; }, 5000));
  slot.stored = 2;
  slot.running[1]->setException(std::make_exception_ptr(std::invalid_argument("late")));
  slot.running[1]->finish();
  ASSERT_TRUE(settle(kept->future()));
  EXPECT_EQ(kept->future().result(), 2);
}

}  // namespace
}  // namespace zv
