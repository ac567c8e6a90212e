#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "service/pick_server/pick_message_turns.h"

namespace zv {
namespace {

// Who started, in order; each handling ends when the test says so.
struct Started {
  QStringList order;
  std::function<void()> of(const QString& what) {
    return [this, what] { order << what; };
  }
};

// Three flood keys keep sixteen messages waiting each; a customer's one
// message starts as soon as one turn ends, ahead of every flood message
// still waiting, and no key ever has two handled at once.
TEST(PickMessageTurns, ACustomersMessageGoesAheadOfAFloodsQueueAndEachKeyHasOneAtATime) {
  PickMessageTurns turns(2, 16, 64 * 1024);
  Started started;
  const QStringList flood{"a", "b", "c"};
  for (int n = 0; n < 16; ++n) {
    for (const QString& key : flood) {
      EXPECT_EQ(turns.offer(key, 40, started.of(key + QString::number(n))), PickMessageTurns::kQueued);
    }
  }
  EXPECT_EQ(started.order, (QStringList{"a0", "b0"}));
  EXPECT_EQ(turns.handling(), 2);
  EXPECT_EQ(turns.waiting(), 46);
  turns.offer(QStringLiteral("customer"), 40, started.of(QStringLiteral("customer")));
  // A key waiting since before goes first, then the customer, then the key
  // whose turn just ended.
  turns.finished(QStringLiteral("a"));
  EXPECT_EQ(started.order.last(), QStringLiteral("c0"));
  turns.finished(QStringLiteral("b"));
  EXPECT_EQ(started.order.last(), QStringLiteral("customer"));
  turns.finished(QStringLiteral("c"));
  EXPECT_EQ(started.order.last(), QStringLiteral("a1"));
  // Finishing a key with none under way starts nothing.
  turns.finished(QStringLiteral("b"));
  turns.finished(QStringLiteral("nobody"));
  EXPECT_EQ(turns.handling(), 2);
  EXPECT_EQ(started.order.size(), 5);
}

// What one key may leave waiting: a number of messages and their bytes,
// and always one message of any size when none waits; the first refusal
// since the key's last accepted message is told apart.
TEST(PickMessageTurns, AKeyMayLeaveAFewMessagesOrOneOfAnySizeWaiting) {
  struct Case {
    const char* name;
    std::vector<qint64> sizes;  // offered in turn while the first is handled
    std::vector<PickMessageTurns::Offer> expected;
  };
  using O = PickMessageTurns::Offer;
  const std::vector<Case> cases{
      {"four small, one too many", {10, 10, 10, 10, 10, 10},
       {O::kQueued, O::kQueued, O::kQueued, O::kQueued, O::kQueued, O::kRefusedFirst}},
      {"refused again, then the count", {10, 10, 10, 10, 10, 10, 10},
       {O::kQueued, O::kQueued, O::kQueued, O::kQueued, O::kQueued, O::kRefusedFirst, O::kRefused}},
      {"bytes past the bound", {10, 600, 500, 10}, {O::kQueued, O::kQueued, O::kRefusedFirst, O::kQueued}},
      {"one oversized alone waits", {10, 5000, 1}, {O::kQueued, O::kQueued, O::kRefusedFirst}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickMessageTurns turns(1, 4, 1024);
    std::vector<O> got;
    for (qint64 size : c.sizes) got.push_back(turns.offer(QStringLiteral("k"), size, [] {}));
    EXPECT_EQ(got, c.expected);
  }
  // Room again once the key's turn moves on: refused no more.
  PickMessageTurns turns(1, 1, 1024);
  EXPECT_EQ(turns.offer(QStringLiteral("k"), 1, [] {}), O::kQueued);
  EXPECT_EQ(turns.offer(QStringLiteral("k"), 1, [] {}), O::kQueued);
  EXPECT_EQ(turns.offer(QStringLiteral("k"), 1, [] {}), O::kRefusedFirst);
  turns.finished(QStringLiteral("k"));
  EXPECT_EQ(turns.offer(QStringLiteral("k"), 1, [] {}), O::kQueued);
}

// Handlings that end before their start returns (a message that is not
// JSON) run the whole queue without the stack growing with it, and an idle
// key is forgotten.
TEST(PickMessageTurns, HandlingsThatEndAtOnceRunTheQueueAndLeaveNothingBehind) {
  PickMessageTurns turns(1, 100'000, qint64(1) << 40);
  int ran = 0;
  bool inside = false;
  // Queued behind one that stays under way.
  turns.offer(QStringLiteral("held"), 1, [] {});
  for (int n = 0; n < 50'000; ++n) {
    turns.offer(QStringLiteral("k"), 1, [&] {
      EXPECT_FALSE(inside) << "started from within another's start";
      inside = true;
      ++ran;
      turns.finished(QStringLiteral("k"));
      inside = false;
    });
  }
  EXPECT_EQ(ran, 0);
  turns.finished(QStringLiteral("held"));
  EXPECT_EQ(ran, 50'000);
  EXPECT_EQ(turns.handling(), 0);
  EXPECT_EQ(turns.waiting(), 0);
  EXPECT_EQ(turns.keys(), 0);
}

}  // namespace
}  // namespace zv
