#include "service/pick_server/pick_ws_listener.h"

#include <QDebug>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace zv {

PickWsListener::PickWsListener(Attach attach, QObject* parent)
    : QObject(parent),
      attach_(std::move(attach)),
      ws_(std::make_unique<QWebSocketServer>(QStringLiteral("pick"), QWebSocketServer::NonSecureMode)) {
  connect(&tcp_, &QTcpServer::newConnection, this, &PickWsListener::onNewConnection);
  connect(ws_.get(), &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = ws_->nextPendingConnection()) {
      // An oversized message closes that socket alone.
      socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
      socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
      connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      upgraded_.removeIf([](const QPointer<QWebSocket>& s) { return s.isNull(); });
      upgraded_ << socket;
      attach_(socket, takeHandedOver(socket));
    }
  });
}

PickWsListener::~PickWsListener() { close(); }

bool PickWsListener::listen(const QHostAddress& address, quint16 port, QString* error) {
  if (tcp_.listen(address, port)) return true;
  if (error) *error = tcp_.errorString();
  return false;
}

void PickWsListener::close() {
  tcp_.close();
  const auto sockets = tcp_.findChildren<QTcpSocket*>();
  for (QTcpSocket* s : sockets) s->abort();
  handed_over_.clear();
  const QList<QPointer<QWebSocket>> upgraded = std::exchange(upgraded_, {});
  for (const QPointer<QWebSocket>& s : upgraded) {
    if (s) s->abort();
  }
}

void PickWsListener::onNewConnection() {
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    // Until the hand-over this listener owns the socket; afterwards the
    // WebSocket made from it does.
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestBytes(socket); });
  }
}

void PickWsListener::onRequestBytes(QTcpSocket* socket) {
  // Peek, so that the WebSocket server still reads the whole handshake.
  const QByteArray head = socket->peek(kMaxRequestLineBytes);
  const qsizetype end = head.indexOf("\r\n");
  if (end < 0) {
    if (head.size() >= kMaxRequestLineBytes) socket->abort();
    return;
  }
  const QList<QByteArray> parts = head.left(end).split(' ');
  const QString method = parts.size() == 3 ? QString::fromLatin1(parts[0]) : QString();
  const QString path = parts.size() == 3 ? QUrl(QString::fromLatin1(parts[1])).path() : QString();
  if (path != QLatin1String("/pick/ws") && path != QLatin1String("/pick/ws/")) {
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    return;
  }
  qInfo().noquote() << QStringLiteral("[PickWS] 握手 ") + method + QStringLiteral(" ") + path;
  socket->disconnect(this);
  socket->setParent(nullptr);
  handed_over_.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
  handed_over_ << socket;
  ws_->handleConnection(socket);
}

QTcpSocket* PickWsListener::takeHandedOver(const QWebSocket* socket) {
  // A connection's two ends name it while it is open.
  for (qsizetype i = 0; i < handed_over_.size(); ++i) {
    QTcpSocket* t = handed_over_[i];
    if (t && t->peerPort() == socket->peerPort() && t->peerAddress() == socket->peerAddress() &&
        t->localPort() == socket->localPort()) {
      handed_over_.removeAt(i);
      return t;
    }
  }
  return nullptr;
}

}  // namespace zv

#include "moc_pick_ws_listener.cpp"
