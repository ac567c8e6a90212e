// The WebSocket port's hand-over and the frames written on its connections.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <functional>

#include "service/pick_server/transport/pick_ws_listener.h"
#include "service/pick_server/pick_ws_text_message.h"

namespace zv {
namespace {

// Every frame starts with 0x81, a final text frame. The second byte holds a length up to 125
// itself; 126 there means two length bytes follow and 127 means eight, high byte first. So 125 and
// 126, and 65535 and 65536, sit on either side of a change of form, and 762919 is 0x0BA427.
TEST(PickWsTextMessage, HeadersCarryEachLengthInItsShortestForm) {
  const struct {
    qint64 size;
    QByteArray header;
  } cases[] = {
      {0, QByteArray("\x81\x00", 2)},
      {125, QByteArray("\x81\x7d", 2)},
      {126, QByteArray("\x81\x7e\x00\x7e", 4)},
      {65535, QByteArray("\x81\x7e\xff\xff", 4)},
      {65536, QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
      {762919, QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x0b\xa4\x27", 10)},
  };
  // Compared as hex so that a mismatch prints readable bytes; the headers hold zero bytes, which
  // is also why each expected value is built with its length.
  for (const auto& c : cases) EXPECT_EQ(PickWsTextMessage::frameHeader(c.size).toHex(), c.header.toHex()) << c.size;
}

// A page gets each message whole and in order, whether written on the
// socket's own connection or, without one, through the socket.
TEST(PickWsTextMessage, APageReadsMessagesOfEveryLengthFormInOrderOnBothPaths) {
  // Declared before the listener, whose callback appends to it, so it outlives the listener.
  QList<QPair<QWebSocket*, QTcpSocket*>> attached;
  PickWsListener listener([&](QWebSocket* s, QTcpSocket* t) { attached.append({s, t}); });
  QString error;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHostIPv6, 0, &error)) << error.toStdString();
  QWebSocket page;
  QStringList received;
  QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString& t) { received << t; });
  page.open(QUrl(QStringLiteral("ws://[::1]:%1/pick/ws?projectId=1").arg(listener.serverPort())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return attached.size() == 1 && page.isValid(); }, 10000));
  auto [socket, transport] = attached.first();
  ASSERT_NE(transport, nullptr) << "the connection the socket was made from";
  // The peer port shows that the transport is the server's end of this page's own connection, not
  // just some socket.
  EXPECT_EQ(transport->peerPort(), page.localPort());

  // In UTF-8 these are 0, 3, 600 and 70000 bytes, so the one-byte, two-byte and eight-byte length
  // forms are all written, and the empty message must arrive as a message too.
  const QStringList texts{QString(), QStringLiteral("短"), QString(200, QChar(u'照')), QString(70000, QChar('x'))};
  // All four go out on the transport before the same four go through the socket, so the page must
  // receive the list twice over, in this order.
  for (const QString& t : texts) PickWsTextMessage(t.toUtf8()).sendTo(socket, transport);
  for (const QString& t : texts) PickWsTextMessage(t.toUtf8()).sendTo(socket, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2 * texts.size(); }, 10000)) << received.size();
  EXPECT_EQ(received, texts + texts);
}

// A silent page is pinged; one whose browser answers stays, one that
// answers nothing is closed (1001) once the idle timeout passes.
TEST(PickWsListener, ASilentSocketIsPingedAndClosedOnlyWhenItAnswersNothing) {
  PickTransportLimits limits;
  limits.idleTimeoutMs = 600;
  PickWsListener listener([](QWebSocket*, QTcpSocket*) {}, limits);
  QString error;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHostIPv6, 0, &error)) << error.toStdString();
  QWebSocket answering;  // answers each ping by itself
  bool answeringClosed = false;
  QObject::connect(&answering, &QWebSocket::disconnected, [&] { answeringClosed = true; });
  answering.open(QUrl(QStringLiteral("ws://[::1]:%1/pick/ws").arg(listener.serverPort())));
  QTcpSocket mute;  // upgrades by hand, then never answers
  mute.connectToHost(QHostAddress::LocalHostIPv6, listener.serverPort());
  ASSERT_TRUE(mute.waitForConnected(5000));
  // A bare TCP socket has no WebSocket code to answer a ping, so after this upgrade request the
  // server hears nothing more from it.
  mute.write("GET /pick/ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  QByteArray heard;
  // 0x88 is a final close frame, 0x06 its payload length: two bytes of code, 0x03E9 for 1001, and
  // the four letters of the reason. The escape \xe9 ends before the i because that is not a hex
  // digit; a reason starting with a to f would be swallowed by it.
  const QByteArray closeIdle("\x88\x06\x03\xe9idle", 8);
  // A dropped connection ends the wait as well, so a server that hangs up without a close frame
  // fails on the checks below and not by running out the ten seconds.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        heard += mute.readAll();
        return heard.contains(closeIdle) || mute.state() != QAbstractSocket::ConnectedState;
      },
      10000));
  // Frames begin after the blank line that ends the 101 response; the 4 skips that separator.
  const qsizetype frames = heard.indexOf("\r\n\r\n") + 4;
  ASSERT_TRUE(heard.startsWith("HTTP/1.1 101")) << heard.left(80).toStdString();
  // 0x89 0x00 is a ping with an empty payload. It must be the first frame, so the guest had a
  // chance to answer before the close.
  EXPECT_TRUE(heard.mid(frames).startsWith(QByteArray("\x89\x00", 2))) << "pinged first: " << heard.mid(frames).toHex().toStdString();
  EXPECT_TRUE(heard.mid(frames).contains(closeIdle)) << heard.mid(frames).toHex().toStdString();
  // The answering page outlives several idle timeouts.
  QTest::qWait(3 * limits.idleTimeoutMs);
  EXPECT_TRUE(answering.isValid());
  EXPECT_FALSE(answeringClosed);
}

// Once upgraded, the connection a socket was made from goes with its
// WebSocket, however the socket ends: nothing of it stays behind.
TEST(PickWsListener, AnUpgradedConnectionIsFreedWithItsWebSocketHoweverItEnds) {
  const struct {
    const char* name;
    std::function<void(QWebSocket& page, QWebSocket* served)> end;
  } cases[] = {
      {"the page closes", [](QWebSocket& page, QWebSocket*) { page.close(); }},
      {"the page's connection is reset", [](QWebSocket& page, QWebSocket*) { page.abort(); }},
      {"the server closes it", [](QWebSocket&, QWebSocket* served) { served->close(QWebSocketProtocol::CloseCodeGoingAway); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // QPointer turns null when its object is destroyed, which is how the test sees both objects
    // freed without owning them.
    QPointer<QWebSocket> served;
    QPointer<QTcpSocket> transport;
    // Each case has its own listener, so the object count at the end covers this case's connection
    // alone.
    PickWsListener listener([&](QWebSocket* s, QTcpSocket* t) {
      served = s;
      transport = t;
    });
    QString error;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHostIPv6, 0, &error)) << error.toStdString();
    QWebSocket page;
    page.open(QUrl(QStringLiteral("ws://[::1]:%1/pick/ws").arg(listener.serverPort())));
    // Both ends must be upgraded before the case ends the connection; otherwise it would test a
    // broken handshake instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return served && transport && page.isValid(); }, 10000));
    c.end(page, served);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !served && !transport; }, 10000))
        << "socket freed: " << !served << ", its connection freed: " << !transport;
    // Counts the port's own socket objects, so one that was never passed to the callback would
    // show here too.
    EXPECT_EQ(listener.socketObjects(), 0);
  }
}

}  // namespace
}  // namespace zv
