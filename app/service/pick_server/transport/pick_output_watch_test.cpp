#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "service/pick_server/transport/pick_output_watch.h"

namespace zv {
namespace {

// A connection on the loopback address whose server side writes far more
// than the system holds while the guest reads nothing.
struct Pair {
  QTcpServer listener;
  QTcpSocket guest;
  QTcpSocket* served = nullptr;

  // The system holds little of what is sent: all but a few KB waits here.
  bool connectNarrow() {
    if (!connect()) return false;
    served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
    guest.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024);
    return true;
  }

  bool connect() {
    if (!listener.listen(QHostAddress::LocalHost)) return false;
    // It would read all into memory by itself.
    guest.setReadBufferSize(1);
    guest.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!QTest::qWaitFor([this] { return listener.hasPendingConnections(); }, 5000)) return false;
    served = listener.nextPendingConnection();
    return QTest::qWaitFor([this] { return guest.state() == QAbstractSocket::ConnectedState; }, 5000);
  }

  // The guest's receive window is `window` bytes from its first packet:
  // shrunk on an open connection, the system drops what passed it and
  // sends it again after growing waits.
  bool connectWithWindow(int window) {
    if (!listener.listen(QHostAddress::LocalHost)) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.serverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      return false;
    }
    guest.setReadBufferSize(1);
    if (!guest.setSocketDescriptor(fd)) return false;
    if (!QTest::qWaitFor([this] { return listener.hasPendingConnections(); }, 5000)) return false;
    served = listener.nextPendingConnection();
    return true;
  }

  // The guest reads everything from now on until `watch` says drained,
  // within `ms`; `read`: what it took meanwhile.
  bool readUntilDrained(const QSignalSpy& drained, qint64& read, int ms) {
    guest.setReadBufferSize(0);
    return QTest::qWaitFor(
        [&] {
          read += guest.readAll().size();
          return drained.count() > 0;
        },
        ms);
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
  qint64 read = 0;
  ASSERT_TRUE(pair.readUntilDrained(drained, read, 10000));
  EXPECT_LE(pair.served->bytesToWrite(), limits.outputBytes / 2);
  EXPECT_FALSE(watch->full());
  const int stalls = stalled.count();
  QTest::qWait(2 * limits.drainTimeoutMs);
  EXPECT_EQ(stalled.count(), stalls) << "no stall once drained";
  EXPECT_GT(read, 0);
}

// Answers sent past this program's queue, straight to the system, count
// while the guest has not taken them: within the share it is not full;
// with the system's buffers full and the guest reading nothing, it is full
// until the guest takes them, then drained.
TEST(PickOutputWatch, WhatTheSystemHoldsUntakenCountsAgainstTheShareUntilTheGuestTakesIt) {
  PickTransportLimits limits;
  limits.outputBytes = 8 * 1024;
  const struct {
    const char* name;
    int bytes;
    bool full;
  } cases[] = {
      {"within the share", 4 * 1024, false},
      {"as much as the system takes", 4 * 1024 * 1024, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_TRUE(pair.connectNarrow());
    auto* watch = new PickOutputWatch(pair.served, limits);
    QSignalSpy drained(watch, &PickOutputWatch::drained);
    const QByteArray answer(c.bytes, 'x');
    qint64 sent = 0;
    while (sent < answer.size()) {
      const ssize_t n = ::send(int(pair.served->socketDescriptor()), answer.constData() + sent, size_t(answer.size() - sent),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ASSERT_GT(sent, c.full ? 2 * limits.outputBytes : c.bytes - 1);
    EXPECT_FALSE(watch->full()) << "nothing waits in this program's queue";
    EXPECT_EQ(watch->fullCountingSystem(), c.full) << sent << " bytes sent";
    if (!c.full) continue;
    EXPECT_TRUE(drained.isEmpty());
    qint64 read = 0;
    ASSERT_TRUE(pair.readUntilDrained(drained, read, 5000)) << read << " bytes taken of " << sent;
    EXPECT_FALSE(watch->fullCountingSystem());
  }
}

TEST(PickOutputWatch, TheShareShrinksAsMoreConnectionsHoldOutputTogetherPastTheBudget) {
  PickTransportLimits limits;
  limits.outputBytes = 1024 * 1024;
  limits.outputBudgetBytes = 1536 * 1024;
  limits.outputFloorBytes = 4 * 1024;
  const qint64 before = PickOutputWatch::totalQueued();
  Pair a;
  ASSERT_TRUE(a.connectNarrow());
  auto* first = new PickOutputWatch(a.served, limits);
  EXPECT_EQ(first->share(), limits.outputBytes) << "alone, under the budget: the cap";
  const QByteArray chunk(900 * 1024, 'x');
  a.served->write(chunk);
  QTest::qWait(100);
  ASSERT_GT(a.served->bytesToWrite(), 768 * 1024);
  EXPECT_FALSE(first->full()) << "within the cap and the budget";

  {
    Pair b;
    ASSERT_TRUE(b.connectNarrow());
    auto* second = new PickOutputWatch(b.served, limits);
    b.served->write(chunk);
    QTest::qWait(100);
    EXPECT_TRUE(second->full()) << "the budget over two holding";
    EXPECT_EQ(first->share(), limits.outputBudgetBytes / 2);
    EXPECT_TRUE(first->full()) << "its share shrank once another held as much";
    EXPECT_EQ(PickOutputWatch::totalQueued() - before, a.served->bytesToWrite() + b.served->bytesToWrite());
  }
  // The other one gone: its output no longer counts.
  first->look();
  EXPECT_EQ(PickOutputWatch::totalQueued() - before, a.served->bytesToWrite());
  EXPECT_EQ(first->share(), limits.outputBytes);

  limits.outputBudgetBytes = 4 * 1024;
  Pair c;
  ASSERT_TRUE(c.connectNarrow());
  auto* floored = new PickOutputWatch(c.served, limits);
  EXPECT_EQ(floored->share(), limits.outputFloorBytes) << "never below the floor";
}

// What the system holds for `socket`, in bytes of output.
qint64 heldBySystem(const QTcpSocket* socket) {
  int unsent = 0;
  return ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unsent) == 0 ? unsent : -1;
}

// Hands the system as much of `bytes` as it and the watch's room take.
qint64 sendWithinRoom(PickOutputWatch& watch, QTcpSocket& socket, qint64 bytes) {
  const QByteArray piece(64 * 1024, 'x');
  qint64 sent = 0;
  while (sent < bytes) {
    const qint64 room = watch.systemRoom();
    if (room <= 0) break;
    const ssize_t n = ::send(int(socket.socketDescriptor()), piece.constData(),
                             size_t(std::min({room, bytes - sent, qint64(piece.size())})), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += n;
  }
  return sent;
}

// Looks every 100 ms, with no rate floor: only the system's queue decides.
PickTransportLimits systemLimits() {
  PickTransportLimits l;
  l.drainTimeoutMs = 200;
  l.minRateGraceMs = 200;
  l.minRateBytesPerSecond = 0;
  l.systemSendBudgetBytes = 64 * 1024;
  return l;
}

int sendBufferOfSocket(const QTcpSocket* socket) {
  int size = 0;
  socklen_t length = sizeof size;
  ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &size, &length);
  return size;
}

// A guest with a small window that reads nothing: bounded, the system
// holds no more than the connection's part, however much its writer has;
// bounded only once it already holds more (crowding began after it
// opened), what it holds does not grow. Its writer is called on a tick
// once the guest takes enough; not before.
TEST(PickOutputWatch, ABoundedConnectionsSystemQueueStaysWithinItsPartAndItsWriterWaitsForTheGuest) {
  const PickTransportLimits limits = systemLimits();
  const struct {
    const char* name;
    bool boundedFirst;
  } cases[] = {{"bounded from the start", true}, {"bounded once it holds more", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_TRUE(pair.connectWithWindow(4 * 1024));
    auto* watch = new PickOutputWatch(pair.served, limits);
    // Its part: 64 KB over 16 connections.
    constexpr qint64 kPart = 4 * 1024;
    int among = c.boundedFirst ? 16 : 0;
    watch->boundSystemWhen([&among] { return among; });
    qint64 held = 0;
    if (!c.boundedFirst) {
      EXPECT_EQ(watch->systemRoom(), PickOutputWatch::kUnbounded);
      sendWithinRoom(*watch, *pair.served, 256 * 1024);
      QTest::qWait(50);
      held = heldBySystem(pair.served);
      ASSERT_GT(held, 2 * kPart) << "unbounded, the system takes far more than the part";
      among = 16;
      EXPECT_LE(watch->systemRoom(), 0);
    }
    // However much its writer has, and however often it asks, until the
    // guest's window is full and the system holds its part.
    for (int i = 0; i < 30; ++i) {
      sendWithinRoom(*watch, *pair.served, 4 * 1024 * 1024);
      QTest::qWait(100);
      if (watch->systemRoom() <= 0) break;
    }
    const qint64 now = heldBySystem(pair.served);
    if (c.boundedFirst) {
      EXPECT_LE(now, kPart);
      EXPECT_GT(now, 0);
    } else {
      EXPECT_LE(now, held) << "what it held past its part did not grow";
    }
    EXPECT_EQ(sendBufferOfSocket(pair.served), 2 * kPart) << "its send buffer set to the part";

    ASSERT_LE(watch->systemRoom(), 0) << "the system holds its part";
    bool called = false;
    watch->whenSystemRoom(watch, [&called] { called = true; });
    QTest::qWait(4 * limits.drainTimeoutMs);
    EXPECT_FALSE(called) << "no room while the guest takes nothing";
    pair.guest.setReadBufferSize(0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          pair.guest.readAll();
          return called;
        },
        5000));
    EXPECT_GT(watch->systemRoom(), 0);

    // The guest took it all between the writer's ask and its wait: with
    // nothing left no tick is due, so the writer is called at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          pair.guest.readAll();
          return heldBySystem(pair.served) == 0;
        },
        5000));
    bool again = false;
    watch->whenSystemRoom(watch, [&again] { again = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return again; }, 2000)) << "a writer whose room came back before it waited";
  }
}

// Pongs a guest never reads wait in the system's queue, not here: a watch
// that counts the system is stalled once that holds past its part and
// none of it leaves for the drain timeout; one that does not count it is
// not, and neither is one whose guest reads.
TEST(PickOutputWatch, CountingTheSystemAWatchIsStalledWhenWhatTheSystemHoldsPastItsPartStandsStill) {
  PickTransportLimits limits = systemLimits();
  limits.systemSendBudgetBytes = 4 * 1024;
  const struct {
    const char* name;
    bool counts;
    bool reads;
    bool stalls;
  } cases[] = {
      {"counting the system, never read", true, false, true},
      {"counting the system, read", true, true, false},
      {"counting this program's queue only", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_TRUE(pair.connectWithWindow(4 * 1024));
    auto* watch = new PickOutputWatch(pair.served, limits);
    if (c.counts) watch->countSystem();
    QSignalSpy stalled(watch, &PickOutputWatch::stalled);
    if (c.reads) pair.guest.setReadBufferSize(0);
    // A pong's worth at a time, past the part.
    const QByteArray pongs(512, 'p');
    qint64 sent = 0;
    // Until the guest's window is long full, past the drain timeout.
    for (int i = 0; i < 75 && stalled.isEmpty(); ++i) {
      for (int k = 0; k < 16; ++k) {
        const ssize_t n = ::send(int(pair.served->socketDescriptor()), pongs.constData(), size_t(pongs.size()),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        sent += std::max<ssize_t>(0, n);
      }
      watch->look();
      QTest::qWait(40);
      if (c.reads) pair.guest.readAll();
    }
    ASSERT_GT(sent, 2 * watch->systemShare());
    EXPECT_EQ(!stalled.isEmpty(), c.stalls) << heldBySystem(pair.served) << " bytes held, part " << watch->systemShare();
    EXPECT_FALSE(watch->full()) << "nothing waits in this program's queue, and reading goes on";
  }
}

// A rate floor of 8,000 bytes a second after half a second, watching 4 MB
// written to a guest who has taken none of it yet; never full here.
struct FloorWatch {
  explicit FloorWatch(Pair& pair) : watch(new PickOutputWatch(pair.served, limits())), slow(watch, &PickOutputWatch::tooSlow) {
    pair.served->write(QByteArray(4 * 1024 * 1024, 'x'));
    watch->look();
  }
  static PickTransportLimits limits() {
    PickTransportLimits l;
    l.outputBytes = 64 * 1024 * 1024;
    l.minRateBytesPerSecond = 8000;
    l.minRateGraceMs = 500;
    return l;
  }
  PickOutputWatch* watch;
  QSignalSpy slow;
};

// A guest that takes what it is sent a little at a time holds its slot as
// long as it likes unless the floor closes it; one that reads at any
// honest speed is never closed, however long the answer.
TEST(PickOutputWatch, TooSlowWhenAGuestTakesLessThanTheFloorOverASpanOfTheGrace) {
  const struct {
    const char* name;
    qint64 readEvery100Ms;  // bytes
    bool tooSlow;
  } cases[] = {
      {"reads nothing", 0, true},
      {"a hundred bytes now and then, an eighth of the floor", 100, true},
      {"tens of kilobytes a second, many times the floor", 4096, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_TRUE(pair.connectNarrow());
    FloorWatch floor(pair);
    QSignalSpy& slow = floor.slow;
    // What it holds of what it was sent, so it takes only what it reads.
    pair.guest.setReadBufferSize(std::max<qint64>(1, c.readEvery100Ms));
    qint64 read = 0;
    // Ten spans of the grace, the first of which fills the guest's window.
    for (int i = 0; i < 50 && slow.isEmpty(); ++i) {
      QTest::qWait(100);
      if (c.readEvery100Ms > 0) read += pair.guest.read(c.readEvery100Ms).size();
    }
    EXPECT_EQ(!slow.isEmpty(), c.tooSlow) << read << " bytes read";
    EXPECT_GT(pair.served->bytesToWrite(), 0) << "output was left all along";
  }
}

// The server's own thread held up past the grace (starved by a loaded
// machine, or busy with a flood) sent its guest nothing meanwhile: the guest
// is not judged for that while, and the floor holds again once it keeps up.
TEST(PickOutputWatch, AGuestIsNotJudgedTooSlowForTheWhileTheServerItselfWasBehind) {
  Pair pair;
  ASSERT_TRUE(pair.connectNarrow());
  FloorWatch floor(pair);
  QSignalSpy& slow = floor.slow;
  // Past the first span, which fills the guest's window, whatever it found.
  QTest::qWait(700);
  slow.clear();
  // Three times the grace without a turn of the loop, the guest reading
  // nothing all along.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  QTest::qWait(300);
  EXPECT_TRUE(slow.isEmpty()) << "judged for the while the server did not run";
  EXPECT_TRUE(slow.wait(10000)) << "the floor holds once the server keeps up";
}

}  // namespace
}  // namespace zv
