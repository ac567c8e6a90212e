#include <gtest/gtest.h>

#include "service/pick_server/pick_message_budget.h"

namespace zv {
namespace {

// A customer rating as fast as he clicks keeps every message; a flood gets
// its burst and the refill rate, however fast it sends, on its key alone.
TEST(PickMessageBudget, AFloodGetsItsBurstAndTheRateWhileACustomerClickingFastKeepsEveryMessage) {
  PickMessageBudget budget(20, 60);
  int customer = 0, flood = 0, firsts = 0;
  for (qint64 ms = 0; ms < 10'000; ms += 1) {
    // Ten clicks a second, and a burst of thirty at once after five seconds.
    if (ms % 100 == 0) customer += budget.take(QStringLiteral("customer"), ms) ? 1 : 0;
    if (ms == 5'000) {
      for (int i = 0; i < 30; ++i) customer += budget.take(QStringLiteral("customer"), ms) ? 1 : 0;
    }
    // Two messages every millisecond.
    for (int i = 0; i < 2; ++i) {
      bool first = false;
      flood += budget.take(QStringLiteral("flood"), ms, &first) ? 1 : 0;
      firsts += first ? 1 : 0;
    }
  }
  EXPECT_EQ(customer, 100 + 30);
  // 60 at once, then 20 a second for 10 s, give or take the last refill.
  EXPECT_GE(flood, 60 + 199);
  EXPECT_LE(flood, 60 + 201);
  // Told once each time it went from taken to refused: after each refill.
  EXPECT_GE(firsts, 1);
  EXPECT_LE(firsts, flood - 60 + 1);
}

TEST(PickMessageBudget, KeysQuietLongEnoughToRefillAreForgotten) {
  PickMessageBudget budget(20, 60);
  for (int k = 0; k < 4096; ++k) budget.take(QStringLiteral("2001:db8:%1::/64").arg(k), 0);
  EXPECT_EQ(budget.keys(), 4096);
  budget.take(QStringLiteral("other"), 2'000);
  EXPECT_EQ(budget.keys(), 4097) << "not refilled yet";
  budget.take(QStringLiteral("other"), 3'500);
  EXPECT_EQ(budget.keys(), 1);
}

}  // namespace
}  // namespace zv
