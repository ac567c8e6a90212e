#pragma once

#include <QHostAddress>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <memory>

#include "service/pick_server/transport/pick_admitting_tcp_server.h"
#include "service/pick_server/transport/pick_connection_caps.h"
#include "service/pick_server/transport/pick_deadlines.h"
#include "service/pick_server/transport/pick_link_judge.h"
#include "service/pick_server/transport/pick_refusal_log.h"
#include "service/pick_server/transport/pick_transport_limits.h"

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace zv {

// The WebSocket port: reads the handshake's head first within the
// transport's limits (refused with 414, 431, or 413 when it carries a
// body), answers an empty 404 to any path but "/pick/ws" and "/pick/ws/",
// and hands the rest to the WebSocket server with a size limit on what a
// guest may send. A connection not upgraded within the handshake timeout
// is dropped, and the caps (see PickConnectionCaps; shared with the HTTP
// port) bound how many are open. Each connection is counted out when its
// socket is freed, and its socket is freed when it ends, whichever side
// ends it and however. Each upgraded socket is attached together with the
// connection it was made from, so that large messages can be written there
// directly. What each holds of output its guest has not taken is capped
// (see watchOutput).
class PickWsListener : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMessageBytes = 64 * 1024;
  // A socket the server closes is dropped when the guest has not ended it
  // by then: nothing makes a guest answer a close.
  static constexpr int kCloseGraceMs = 1000;

  using Attach = std::function<void(QWebSocket*, QTcpSocket* transport)>;
  // Without `caps`, this port's own, from `limits`.
  explicit PickWsListener(Attach attach, PickTransportLimits limits = {}, std::shared_ptr<PickConnectionCaps> caps = {},
                          QObject* parent = nullptr);
  ~PickWsListener() override;

  // Binds `address` (IPv6 only for the any-address) on `port`; false with
  // the platform's text in `error`.
  bool listen(const QHostAddress& address, quint16 port, QString* error);
  // Forceful: open connections are dropped.
  void close();
  QHostAddress serverAddress() const { return tcp_.serverAddress(); }
  quint16 serverPort() const { return tcp_.serverPort(); }
  // Connections open now, upgraded or not.
  int openConnections() const { return caps_->open(PickConnectionCaps::kWs); }
  // Socket objects of this port alive now, connections' and WebSockets'.
  int socketObjects() const;
  PickRefusalLog& refusals() { return refusals_; }
  // As PickHttpServer's: an upgrade that carries the link marks its
  // connection a customer's, and one on probation is upgraded only then.
  void setLinkJudge(PickLinkJudge judge) { link_judge_ = std::move(judge); }

 private:
  class Connection;
  void onNewConnection();
  void onUpgraded(QWebSocket* socket);
  void onRequestBytes(Connection* connection);
  void refuse(Connection* connection, int status, const QByteArray& reason);
  void handOver(Connection* connection, qint64 headBytes);
  Connection* takeHandedOver(const QWebSocket* socket);
  // Caps what the upgraded `socket` holds of output its guest has not
  // taken (see PickOutputWatch): past the cap its frames are not read (nor
  // its pings answered) until it drains; stalled or too slow, it is closed
  // with 1008, what it still sends is dropped, and it is dropped when it has
  // not taken its close within the drain timeout.
  void watchOutput(QWebSocket* socket, Connection* connection);

  // Freed after every connection and socket that may still set one.
  PickDeadlines deadlines_;
  Attach attach_;
  PickLinkJudge link_judge_;
  PickTransportLimits limits_;
  std::shared_ptr<PickConnectionCaps> caps_;
  int most_closing_;
  PickRefusalLog refusals_{QStringLiteral("PickWS")};
  PickAdmittingTcpServer tcp_;
  std::unique_ptr<QWebSocketServer> ws_;
  QList<QPointer<Connection>> connections_;
  qsizetype connections_kept_ = 0;
  QList<QPointer<QWebSocket>> upgraded_;
  qsizetype upgraded_kept_ = 0;
  // Connections handed to the WebSocket server, by the ports of their two
  // ends, until upgraded.
  QMultiHash<quint32, QPointer<Connection>> handed_over_;
};

}  // namespace zv
