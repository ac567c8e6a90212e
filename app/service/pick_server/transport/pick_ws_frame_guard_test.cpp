// Pings a guest sends in pieces cut anywhere are answered without the
// upgraded socket's own writes, and what else it sends reaches its reader.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service/pick_server/transport/pick_output_watch.h"
#include "service/pick_server/transport/pick_socket_send.h"
#include "service/pick_server/transport/pick_ws_listener.h"

namespace zv {
namespace {

QByteArray pickMaskedFrame(char opcode, const QByteArray& payload) {
  QByteArray f(1, char(0x80 | opcode));
  if (payload.size() < 126) {
    f += char(0x80 | payload.size());
  } else {
    f += char(0x80 | 126);
    f += char(payload.size() >> 8);
    f += char(payload.size() & 0xFF);
  }
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  f.append(mask, 4);
  for (qsizetype i = 0; i < payload.size(); ++i) f += char(payload[i] ^ mask[i % 4]);
  return f;
}

QByteArray pickPingPayload(int n, int length) { return QByteArray(length, char('a' + n % 26)); }

// The payloads of the pongs among the server's frames in `in`, taken off it.
QList<QByteArray> pickTakePongs(QByteArray& in) {
  QList<QByteArray> pongs;
  while (in.size() >= 2 && in.size() >= 2 + (in[1] & 0x7F)) {
    const int length = in[1] & 0x7F;
    if (uchar(in[0]) == 0x8A) pongs << in.mid(2, length);
    in.remove(0, 2 + length);
  }
  return pongs;
}

// A guest upgraded by hand on a port of its own, its bytes sent as written.
class PickGuardedGuest {
 public:
  PickGuardedGuest() = default;
  // A receive window of `window` bytes from the first packet on.
  PickGuardedGuest(const PickTransportLimits& limits, int window) : listener_(attach(), limits), window_(window) {}

  void upgrade() {
    QString error;
    ASSERT_TRUE(listener_.listen(QHostAddress::LocalHostIPv6, 0, &error)) << error.toStdString();
    if (window_ > 0) {
      const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(fd, 0);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window_, sizeof window_);
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_port = htons(listener_.serverPort());
      to.sin6_addr = in6addr_loopback;
      ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
      ASSERT_TRUE(guest_.setSocketDescriptor(fd));
    } else {
      guest_.connectToHost(QHostAddress::LocalHostIPv6, listener_.serverPort());
    }
    ASSERT_TRUE(guest_.waitForConnected(5000));
    guest_.write("GET /pick/ws?projectId=1 HTTP/1.1\r\nHost: [::1]\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          in_ += guest_.readAll();
          return attached_.size() == 1 && in_.contains("\r\n\r\n");
        },
        5000));
    ASSERT_TRUE(in_.startsWith("HTTP/1.1 101")) << in_.toStdString();
    in_.remove(0, in_.indexOf("\r\n\r\n") + 4);
    socket_ = attached_.first().first;
    transport_ = attached_.first().second;
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport_->bytesToWrite() == 0; }, 5000));
    QTest::qWait(20);
  }
  // Sends `bytes` and waits until the guest holds `pongs` pongs in all.
  void sendAndAwait(const QByteArray& bytes, qsizetype pongs) {
    guest_.write(bytes);
    // Each piece read on its own: pieces sent together would not be cut.
    QTest::qWait(5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          in_ += guest_.readAll();
          ponged_ += pickTakePongs(in_);
          return ponged_.size() >= pongs;
        },
        5000))
        << ponged_.size() << " of " << pongs << " pongs";
  }

  PickWsListener::Attach attach() {
    return [this](QWebSocket* s, QTcpSocket* t) { attached_.append({s, t}); };
  }
  QList<QPair<QWebSocket*, QTcpSocket*>> attached_;
  PickWsListener listener_{attach()};
  int window_ = 0;
  QTcpSocket guest_;
  QByteArray in_;  // what the guest got and did not take yet
  QList<QByteArray> ponged_;
  QWebSocket* socket_ = nullptr;
  QTcpSocket* transport_ = nullptr;
};

struct PickGuardCase {
  const char* what;
  // Pings (opcode 9) are answered, texts (opcode 1) read.
  std::vector<std::pair<char, QByteArray>> frames;
  // Where the stream is cut, each piece sent once the one before was read.
  std::vector<qsizetype> cuts;
};

TEST(PickWsFrameGuard, PingsCutAnywhereAreAnsweredWithoutTheSocketsOwnWrites) {
  std::vector<std::pair<char, QByteArray>> pings;
  for (int i = 0; i < 24; ++i) pings.push_back({char(9), pickPingPayload(i, (i * 37) % 126)});
  std::vector<qsizetype> everyByte;
  for (qsizetype at = 1; at < 64; ++at) everyByte.push_back(at);
  auto withText = [&](const QByteArray& text) {
    std::vector<std::pair<char, QByteArray>> frames{{char(9), "first"}, {char(1), text}};
    frames.insert(frames.end(), pings.begin(), pings.end());
    return frames;
  };
  const QByteArray shortText(300, 't');
  const QByteArray longText(40000, 'l');
  const PickGuardCase cases[] = {
      {"pings cut within their header, mask and payload", pings, {1, 3, 7, 40, 90, 130, 200, 333, 500, 777}},
      {"pings cut after each of their first bytes", pings, everyByte},
      // The text's rest and the pings after it come in one piece.
      {"a text cut, pings after it", withText(shortText), {20, 180}},
      {"a text longer than one read, pings after it", withText(longText), {20, 9000, 30000}},
      {"a text whose rest is longer than one read, pings after it", withText(longText), {20, 5000}},
  };
  for (const PickGuardCase& c : cases) {
    SCOPED_TRACE(c.what);
    PickGuardedGuest g;
    ASSERT_NO_FATAL_FAILURE(g.upgrade());
    qint64 writtenThroughTheSocket = 0;
    QObject::connect(g.transport_, &QTcpSocket::bytesWritten, [&](qint64 n) { writtenThroughTheSocket += n; });
    QList<QByteArray> texts;
    QObject::connect(g.socket_, &QWebSocket::textMessageReceived, [&](const QString& t) { texts << t.toUtf8(); });

    QByteArray stream;
    QList<QByteArray> pinged;
    QList<QByteArray> sent;
    std::vector<qsizetype> pingEnds;
    for (const auto& [opcode, payload] : c.frames) {
      stream += pickMaskedFrame(opcode, payload);
      (opcode == 9 ? pinged : sent) << payload;
      if (opcode == 9) pingEnds.push_back(stream.size());
    }
    std::vector<qsizetype> cuts = c.cuts;
    cuts.push_back(stream.size());
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
      if (cut <= at || cut > stream.size()) continue;
      const QByteArray piece = stream.mid(at, cut - at);
      at = cut;
      const auto due = qsizetype(std::count_if(pingEnds.begin(), pingEnds.end(), [&](qsizetype e) { return e <= at; }));
      ASSERT_NO_FATAL_FAILURE(g.sendAndAwait(piece, due)) << "cut at " << cut;
    }
    EXPECT_EQ(g.ponged_, pinged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == sent.size(); }, 5000)) << texts.size();
    EXPECT_EQ(texts, sent);
    EXPECT_EQ(writtenThroughTheSocket, 0);
    EXPECT_EQ(g.transport_->bytesToWrite(), 0);
    EXPECT_EQ(g.socket_->state(), QAbstractSocket::ConnectedState);
  }
}

// A ping's first byte taken alone, and what follows makes it a frame that
// is not masked: closed with 1002 as any such frame, the pings before it
// answered. Read from its second byte on, the rest would pass for a masked
// frame.
TEST(PickWsFrameGuard, AFrameThatBeganAsAPingAndIsNotMaskedEndsIn1002) {
  PickGuardedGuest g;
  ASSERT_NO_FATAL_FAILURE(g.upgrade());
  const QByteArray pings = pickMaskedFrame(9, "one") + pickMaskedFrame(9, "two");
  ASSERT_NO_FATAL_FAILURE(g.sendAndAwait(pings + QByteArray(1, char(0x89)), 2));
  g.guest_.write(QByteArray("\x01\x85", 2) + QByteArray(4, '\0') + "hello");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        g.in_ += g.guest_.readAll();
        return g.in_.size() >= 18 || g.guest_.state() != QAbstractSocket::ConnectedState;
      },
      5000));
  EXPECT_EQ(g.ponged_, (QList<QByteArray>{"one", "two"}));
  ASSERT_GE(g.in_.size(), 4) << "no close frame";
  // A close frame, its code first.
  EXPECT_EQ(uchar(g.in_[0]), 0x88);
  EXPECT_EQ(g.in_.mid(2, 2).toHex(), QByteArray("03ea")) << g.in_.toStdString();
  EXPECT_TRUE(g.in_.mid(4).startsWith("unmasked frame")) << g.in_.toStdString();
}

// A guest with a kilobyte's window that pings without end and reads
// nothing: past its part of the system's budget its pings are not
// answered, so what the system holds for it stays near that part instead
// of growing by every pong; once it reads, it is answered again.
TEST(PickWsFrameGuard, AGuestThatLeavesTheSystemsQueueUnreadIsNotAnsweredPastItsPart) {
  PickTransportLimits limits;
  limits.systemSendBudgetBytes = 8 * 1024;
  PickGuardedGuest g(limits, 1024);
  ASSERT_NO_FATAL_FAILURE(g.upgrade());
  g.guest_.setReadBufferSize(1);
  const int served = int(g.transport_->socketDescriptor());
  const auto unsent = [served] {
    int n = 0;
    return ::ioctl(served, SIOCOUTQ, &n) == 0 ? n : -1;
  };
  // Some 200 KB of pongs, were each answered.
  QByteArray pings;
  for (int i = 0; i < 2000; ++i) pings += pickMaskedFrame(9, pickPingPayload(i, 100));
  for (qsizetype at = 0; at < pings.size(); at += 8 * 1024) {
    g.guest_.write(pings.mid(at, 8 * 1024));
    g.guest_.flush();
    QTest::qWait(5);
  }
  QTest::qWait(300);
  ASSERT_EQ(g.guest_.state(), QAbstractSocket::ConnectedState);
  // Its part, and the pongs of one look past it.
  const qint64 part = PickOutputWatch::of(g.transport_)->systemShare();
  EXPECT_LE(unsent(), part + 2048) << "the system's queue for the guest, its part " << part;
  EXPECT_GT(unsent(), part / 2) << "it was answered up to its part";

  // It reads what the system held for it: its next ping is answered.
  g.guest_.setReadBufferSize(0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        g.in_ += g.guest_.readAll();
        return unsent() == 0;
      },
      5000));
  g.guest_.write(pickMaskedFrame(9, "again"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        g.in_ += g.guest_.readAll();
        g.ponged_ += pickTakePongs(g.in_);
        return !g.ponged_.isEmpty() && g.ponged_.last() == "again";
      },
      10000))
      << g.ponged_.size() << " pongs, connected " << (g.guest_.state() == QAbstractSocket::ConnectedState) << ", unsent "
      << unsent() << ", left " << g.in_.size();
}

// A guest that bursts more pings than one look takes and resets at once,
// as a flood's pinging sockets do when it ends: the pongs are refused and
// the socket closes from within its own read event, freeing what hands
// that event out.
TEST(PickWsFrameGuard, AGuestThatBurstsPingsAndResetsEndsWithoutHarm) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    PickGuardedGuest g;
    ASSERT_NO_FATAL_FAILURE(g.upgrade());
    QByteArray burst;
    while (burst.size() < 3 * 2048) burst += pickMaskedFrame(9, QByteArray(round % 8, 'p'));
    QPointer<QTcpSocket> transport(g.transport_);
    // Sent and reset before the server's loop turns: it finds the pings
    // and the reset together.
    g.guest_.write(burst);
    ASSERT_TRUE(g.guest_.flush());
    ASSERT_EQ(g.guest_.bytesToWrite(), 0);
    pickResetNow(g.guest_);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return g.listener_.openConnections() == 0 && (!transport || transport->state() != QAbstractSocket::ConnectedState); },
        5000));
    EXPECT_EQ(g.listener_.openConnections(), 0);
  }
}

}  // namespace
}  // namespace zv
