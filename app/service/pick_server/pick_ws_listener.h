#pragma once

#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <memory>

#include "service/pick_server/pick_refusal_log.h"
#include "service/pick_server/pick_transport_limits.h"

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace zv {

// The WebSocket port: reads the handshake's head first within the
// transport's limits (refused with 414 or 431), answers an empty 404 to any
// path but "/pick/ws" and "/pick/ws/", and hands the rest to the WebSocket
// server with a size limit on what a guest may send. A connection not
// upgraded within the handshake timeout is dropped, and each address may
// hold only so many connections. Each
// upgraded socket is attached together with the connection it was made
// from, so that large messages can be written there directly.
class PickWsListener : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxMessageBytes = 64 * 1024;

  using Attach = std::function<void(QWebSocket*, QTcpSocket* transport)>;
  explicit PickWsListener(Attach attach, PickTransportLimits limits = {}, QObject* parent = nullptr);
  ~PickWsListener() override;

  // Binds `address` (IPv6 only for the any-address) on `port`; false with
  // the platform's text in `error`.
  bool listen(const QHostAddress& address, quint16 port, QString* error);
  // Forceful: open connections are dropped.
  void close();
  QHostAddress serverAddress() const { return tcp_.serverAddress(); }
  quint16 serverPort() const { return tcp_.serverPort(); }
  // Connections open now, upgraded or not.
  int openConnections() const;

 private:
  void onNewConnection();
  void onRequestBytes(QTcpSocket* socket);
  void refuse(QTcpSocket* socket, int status, const QByteArray& reason);
  QTcpSocket* takeHandedOver(const QWebSocket* socket);
  void track(QObject* connection, const QString& peer);

  Attach attach_;
  PickTransportLimits limits_;
  PickRefusalLog refusals_{QStringLiteral("PickWS")};
  QHash<QString, int> per_address_;
  QObject counting_;
  QTcpServer tcp_;
  std::unique_ptr<QWebSocketServer> ws_;
  QList<QPointer<QWebSocket>> upgraded_;
  QList<QPointer<QTcpSocket>> handed_over_;  // to the WebSocket server, not yet upgraded
};

}  // namespace zv
