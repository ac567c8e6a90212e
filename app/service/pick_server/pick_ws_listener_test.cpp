// The WebSocket port's hand-over and the frames written on its connections.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include "service/pick_server/pick_ws_listener.h"
#include "service/pick_server/pick_ws_text_message.h"

namespace zv {
namespace {

// The sizes sit on both sides of each change of form: 125 is the last to fit the one-byte length,
// 126 the first to need two more bytes, 65535 the last they hold and 65536 the first to take
// eight. 762919 is 0x0BA427, three different bytes, so a length written in the wrong byte order
// would show.
TEST(PickWsTextMessage, HeadersCarryEachLengthInItsShortestForm) {
  const struct {
    qint64 size;
    // Given with explicit lengths, since a header such as 81 00 holds zero bytes, at which a plain
    // literal would end.
    QByteArray header;
  } cases[] = {
      {0, QByteArray("\x81\x00", 2)},
      {125, QByteArray("\x81\x7d", 2)},
      {126, QByteArray("\x81\x7e\x00\x7e", 4)},
      {65535, QByteArray("\x81\x7e\xff\xff", 4)},
      {65536, QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
      {762919, QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x0b\xa4\x27", 10)},
  };
  for (const auto& c : cases) EXPECT_EQ(PickWsTextMessage::frameHeader(c.size).toHex(), c.header.toHex()) << c.size;
}

// A page gets each message whole and in order, whether written on the
// socket's own connection or, without one, through the socket.
TEST(PickWsTextMessage, APageReadsMessagesOfEveryLengthFormInOrderOnBothPaths) {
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
  EXPECT_EQ(transport->peerPort(), page.localPort());

  // Lengths count UTF-8 bytes, not characters: these give 0, 3, 600 (200 characters of 3 bytes)
  // and 70000, so each of the three length forms is sent.
  const QStringList texts{QString(), QStringLiteral("短"), QString(200, QChar(u'照')), QString(70000, QChar('x'))};
  for (const QString& t : texts) PickWsTextMessage(t.toUtf8()).sendTo(socket, transport);
  // Without a transport, sendTo() goes through QWebSocket; both rounds share one connection, so
  // the second must arrive after the first.
  for (const QString& t : texts) PickWsTextMessage(t.toUtf8()).sendTo(socket, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2 * texts.size(); }, 10000)) << received.size();
  EXPECT_EQ(received, texts + texts);
}

}  // namespace
}  // namespace zv
