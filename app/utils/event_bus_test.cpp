/*
 * Checks the order of calls, payloads, changes during an emission, removal and exceptions. Each
 * test builds its own EventBus, so no registration leaks into the shared one or into another test.
 */
#include "utils/event_bus.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zv {
namespace {

const QString kName = QStringLiteral("pp_project_updated");

TEST(EventBus, NewestListenerRunsFirstWithThePayload) {
  EventBus bus;
  QStringList calls;
  bus.on(kName, [&](const std::any& p) { calls << QStringLiteral("A%1").arg(std::any_cast<int>(p)); });
  bus.on(kName, [&](const std::any& p) { calls << QStringLiteral("B%1").arg(std::any_cast<int>(p)); });
  bus.emitEvent(kName, 7);
  EXPECT_EQ(calls, (QStringList{QStringLiteral("B7"), QStringLiteral("A7")}));

  bool sawNone = false;
  // A payload left out must arrive as an empty std::any.
  bus.on(QStringLiteral("pr_reset_all_effects"), [&](const std::any& p) { sawNone = !p.has_value(); });
  bus.emitEvent(QStringLiteral("pr_reset_all_effects"));
  EXPECT_TRUE(sawNone);
  bus.emitEvent(QStringLiteral("never_registered"), 1);  // nothing to call
}

TEST(EventBus, ListenersChangingRegistrationsDuringAnEmission) {
  EventBus bus;
  QStringList calls;
  // Declared before on(), since the listener captures it by reference and reads the handle only
  // when it runs.
  EventBus::Handle self = 0;
  bus.on(kName, [&](const std::any&) { calls << QStringLiteral("older"); });
  self = bus.on(kName, [&](const std::any&) {
    calls << QStringLiteral("self");
    bus.off(kName, self);
    bus.on(kName, [&](const std::any&) { calls << QStringLiteral("late"); });
  });
  bus.emitEvent(kName);
  // "late" was registered while the snapshot was being walked, so it has to wait for the next
  // emission.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("self"), QStringLiteral("older")}));
  calls.clear();
  bus.emitEvent(kName);
  // "self" is gone, and "late" now runs first as the newest.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("late"), QStringLiteral("older")}));
}

TEST(EventBus, ListenerRemovedByAnotherDuringEmissionIsNotCalled) {
  EventBus bus;
  QStringList calls;
  const auto a = bus.on(kName, [&](const std::any&) { calls << QStringLiteral("A"); });
  bus.on(kName, [&](const std::any&) {
    calls << QStringLiteral("B");
    // B is newer and runs first, so A is removed before its turn although the snapshot still holds
    // it.
    bus.off(kName, a);
  });
  bus.emitEvent(kName);
  EXPECT_EQ(calls, QStringList{QStringLiteral("B")});
}

TEST(EventBus, OffRemovesOneRegistrationAndIgnoresUnknownOnes) {
  EventBus bus;
  int count = 0;
  auto listener = [&](const std::any&) { ++count; };
  const auto first = bus.on(kName, listener);
  bus.on(kName, listener);
  // Handles count up from 1, so 999 was not given out here.
  bus.off(kName, 999);
  // A valid handle under the wrong name removes nothing.
  bus.off(QStringLiteral("other"), first);
  bus.emitEvent(kName);
  EXPECT_EQ(count, 2);
  bus.off(kName, first);
  count = 0;
  bus.emitEvent(kName);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bus.listenerCount(kName), 1);
}

TEST(EventBus, ThrowingListenerStopsTheEmissionAndReachesTheSender) {
  EventBus bus;
  bool olderCalled = false;
  bus.on(kName, [&](const std::any&) { olderCalled = true; });
  // Registered last, so it runs first and the older listener is not reached.
  bus.on(kName, [](const std::any&) { throw std::runtime_error("boom"); });
  EXPECT_THROW(bus.emitEvent(kName), std::runtime_error);
  EXPECT_FALSE(olderCalled);
}

}  // namespace
}  // namespace zv
