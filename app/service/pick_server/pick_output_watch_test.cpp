#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include "service/pick_server/pick_output_watch.h"

namespace zv {
namespace {

// A connection on the loopback address whose server side writes far more
// than the system holds while the guest reads nothing.
struct Pair {
  QTcpServer listener;
  QTcpSocket guest;
  QTcpSocket* served = nullptr;

  bool connect() {
    if (!listener.listen(QHostAddress::LocalHost)) return false;
    // It would read all into memory by itself.
    guest.setReadBufferSize(1);
    guest.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!QTest::qWaitFor([this] { return listener.hasPendingConnections(); }, 5000)) return false;
    served = listener.nextPendingConnection();
    return QTest::qWaitFor([this] { return guest.state() == QAbstractSocket::ConnectedState; }, 5000);
  }
};

TEST(PickOutputWatch, FullPastTheCapUntilHalfDrainedAndStalledForEachDrainTimeoutNothingLeaves) {
  Pair pair;
  ASSERT_TRUE(pair.connect());
  PickTransportLimits limits;
  limits.outputBytes = 64 * 1024;
  limits.drainTimeoutMs = 300;
  auto* watch = new PickOutputWatch(pair.served, limits);
  QSignalSpy stalled(watch, &PickOutputWatch::stalled);
  QSignalSpy drained(watch, &PickOutputWatch::drained);
  EXPECT_FALSE(watch->full());

  const QByteArray chunk(1024 * 1024, 'x');
  for (int i = 0; i < 32; ++i) pair.served->write(chunk);
  // The system takes what it holds; the rest waits on the guest.
  QTest::qWait(100);
  ASSERT_GT(pair.served->bytesToWrite(), limits.outputBytes);
  EXPECT_TRUE(watch->full());
  EXPECT_TRUE(stalled.wait(2000));
  EXPECT_TRUE(stalled.wait(2000)) << "again while it stays full";
  EXPECT_TRUE(watch->full());
  EXPECT_EQ(drained.count(), 0);

  // The guest reads: full until no more than half the cap is left.
  pair.guest.setReadBufferSize(0);
  qint64 read = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        read += pair.guest.readAll().size();
        return drained.count() > 0;
      },
      10000));
  EXPECT_LE(pair.served->bytesToWrite(), limits.outputBytes / 2);
  EXPECT_FALSE(watch->full());
  const int stalls = stalled.count();
  QTest::qWait(2 * limits.drainTimeoutMs);
  EXPECT_EQ(stalled.count(), stalls) << "no stall once drained";
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace zv
