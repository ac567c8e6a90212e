#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "service/pick_server/transport/pick_deadlines.h"

namespace zv {
namespace {

// Deadlines of connections set, moved, stopped and freed in the orders a
// flood's connections do it: each fires once, in order of its time, and
// none fires once stopped or freed.
TEST(PickDeadlines, EachFiresOnceInOrderAndNeverOnceStoppedMovedOrFreed) {
  PickDeadlines deadlines;
  std::vector<std::string> fired;
  PickDeadline late([&] { fired.push_back("late"); });
  PickDeadline early([&] { fired.push_back("early"); });
  PickDeadline stopped([&] { fired.push_back("stopped"); });
  PickDeadline moved([&] { fired.push_back("moved"); });
  auto freed = std::make_unique<PickDeadline>([&] { fired.push_back("freed"); });
  late.start(deadlines, 120);
  early.start(deadlines, 30);
  stopped.start(deadlines, 10);
  moved.start(deadlines, 5);
  freed->start(deadlines, 20);
  // Set again: the earlier time is gone, the later one holds.
  moved.start(deadlines, 80);
  stopped.stop();
  freed.reset();
  EXPECT_EQ(deadlines.pending(), 3);
  EXPECT_TRUE(early.isActive());
  EXPECT_FALSE(stopped.isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired.size() >= 3; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "moved", "late"}));
  EXPECT_FALSE(late.isActive());
  EXPECT_EQ(deadlines.pending(), 0);
  EXPECT_EQ(deadlines.timerDue(), 0) << "the timer stops with nothing due";
}

// What a connection does when its deadline fires: frees itself, sets its
// own again at once (a ping), or another's; and a one-time call whose
// context went first.
TEST(PickDeadlines, AFireMayFreeItsOwnerOrSetDeadlinesAgainAndACallWithoutItsContextIsDropped) {
  PickDeadlines deadlines;
  struct Owner {
    Owner(int& fires, std::unique_ptr<Owner>* self) : fires(fires), self(self) {}
    int& fires;
    std::unique_ptr<Owner>* self;
    PickDeadline deadline{[this] {
      ++fires;
      self->reset();
    }};
  };
  int ownerFires = 0;
  std::unique_ptr<Owner> owner;
  owner = std::make_unique<Owner>(ownerFires, &owner);
  owner->deadline.start(deadlines, 1);

  // Set again from its own fire, as soon as it may be: once a round, never
  // looping within one.
  int pings = 0;
  std::unique_ptr<PickDeadline> again;
  again = std::make_unique<PickDeadline>([&] {
    if (++pings < 3) again->start(deadlines, 0);
  });
  again->start(deadlines, 1);

  int called = 0, orphaned = 0;
  QObject context;
  auto gone = std::make_unique<QObject>();
  deadlines.after(10, &context, [&] { ++called; });
  deadlines.after(10, gone.get(), [&] { ++orphaned; });
  gone.reset();

  EXPECT_TRUE(QTest::qWaitFor([&] { return !owner && pings == 3 && called == 1; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(ownerFires, 1);
  EXPECT_EQ(pings, 3);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(orphaned, 0);
  EXPECT_FALSE(again->isActive());
}

// The port is freed with connections still holding deadlines on it (they
// are freed later, with their sockets): none of them fires or touches it.
TEST(PickDeadlines, DeadlinesOutlivingTheirPortNeverFire) {
  int fired = 0;
  PickDeadline held([&] { ++fired; });
  {
    PickDeadlines deadlines;
    held.start(deadlines, 1);
    EXPECT_TRUE(held.isActive());
  }
  EXPECT_FALSE(held.isActive());
  held.stop();
  QTest::qWait(20);
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace zv
