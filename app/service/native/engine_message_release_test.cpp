// Engine messages dropped on the interface thread are given back on another
// one; elsewhere where they are dropped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include "engine_ports.h"

namespace {

std::atomic<QThread*> g_releasedOn{nullptr};
std::atomic<int> g_released{0};

void recordEngineRelease(void*, void*) {
  g_releasedOn = QThread::currentThread();
  ++g_released;
}

TEST(EngineMessageRelease, TheInterfaceThreadHandsItsMessagesToAnotherThread) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  static uint8_t byte = 7;
  g_released = 0;
  { const EngineMessage m(ZvMessage{&byte, 1, nullptr, recordEngineRelease}); }
  ASSERT_TRUE(QTest::qWaitFor([] { return g_released.load() == 1; }, 5000));
  EXPECT_NE(g_releasedOn.load(), QThread::currentThread());

  QThread* worker = nullptr;
  std::thread([&worker] {
    worker = QThread::currentThread();
    const EngineMessage m(ZvMessage{&byte, 1, nullptr, recordEngineRelease});
  }).join();
  EXPECT_EQ(g_released.load(), 2);  // at once, on the thread that dropped it
  EXPECT_EQ(g_releasedOn.load(), worker);
}

}  // namespace
