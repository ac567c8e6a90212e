/*
 * Accepts TCP guests and screens each one before it can become a WebSocket. A new socket passes
 * the per-address count, then gets a frame guard and a deadline timer, and its request head is
 * peeked at until it is complete, refused or too large. A good head sends the socket, bytes
 * unread, to a WebSocket server that does not listen itself. When that server reports the upgrade,
 * the new WebSocket is paired again with its TCP socket, loses the deadline, gains size limits and
 * an idle watch, and goes to the attach callback.
 */
#include "service/pick_server/pick_ws_listener.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include "service/pick_server/pick_http_request.h"
#include "service/pick_server/pick_http_status.h"
#include "service/pick_server/pick_ws_frame_guard.h"

namespace zv {

namespace {

constexpr const char* kDeadlineName = "pickHandshakeDeadline";

// A page that stays silent is pinged at half the idle timeout (a browser
// answers by itself); one that answers nothing within it is closed.
void watchIdle(QWebSocket* socket, int idleMs) {
  auto heard = std::make_shared<QElapsedTimer>();
  // Starts as if the guest had just spoken. With 1000 ms, a guest silent from the start is pinged
  // at 500 and closed at 1000. If its last answer comes at 510, the ticks at 1000 and 1500 (990
  // elapsed) still ping, and the one at 2000 closes, so closing can take up to half a timeout
  // longer.
  heard->start();
  const auto hear = [heard] { heard->restart(); };
  QObject::connect(socket, &QWebSocket::textMessageReceived, socket, hear);
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, hear);
  QObject::connect(socket, &QWebSocket::pong, socket, hear);
  auto* tick = new QTimer(socket);
  // At least 1 ms, because a zero interval would fire on every pass of the event loop.
  tick->setInterval(std::max(1, idleMs / 2));
  QObject::connect(tick, &QTimer::timeout, socket, [socket, heard, idleMs] {
    if (heard->elapsed() >= idleMs) {
      socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
      return;
    }
    socket->ping();
  });
  tick->start();
}

}  // namespace

PickWsListener::PickWsListener(Attach attach, PickTransportLimits limits, QObject* parent)
    : QObject(parent),
      attach_(std::move(attach)),
      limits_(limits),
      ws_(std::make_unique<QWebSocketServer>(QStringLiteral("pick"), QWebSocketServer::NonSecureMode)) {
  connect(&tcp_, &QTcpServer::newConnection, this, &PickWsListener::onNewConnection);
  ws_->setHandshakeTimeout(limits_.handshakeTimeoutMs);
  connect(ws_.get(), &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = ws_->nextPendingConnection()) {
      // An oversized message closes that socket alone.
      socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
      socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
      connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      upgraded_.removeIf([](const QPointer<QWebSocket>& s) { return s.isNull(); });
      upgraded_ << socket;
      QTcpSocket* transport = takeHandedOver(socket);
      // The timer is a child of the TCP socket and moves with it through the hand-over, and its
      // timeout is not one of the socket's own signals, so disconnecting the socket from the
      // listener leaves it armed. Left here, it would abort a working connection.
      if (transport) delete transport->findChild<QTimer*>(QString::fromLatin1(kDeadlineName), Qt::FindDirectChildrenOnly);
      if (auto* guard = transport ? transport->findChild<PickWsFrameGuard*>() : nullptr) {
        // The listener is the receiver below and may outlive the WebSocket, so the handler checks
        // a guarded pointer.
        QPointer<QWebSocket> guarded(socket);
        const QString peer = transport->peerAddress().toString();
        connect(guard, &PickWsFrameGuard::unmaskedFrame, this, [this, guarded, peer] {
          refusals_.refused(peer, 1002, "unmasked frame");
          if (!guarded) return;
          guarded->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unmasked frame"));
          // The guest need not answer the close.
          QTimer::singleShot(1000, guarded, [guarded] { guarded->abort(); });
        });
      }
      watchIdle(socket, limits_.idleTimeoutMs);
      // `transport` is null when no handed-over socket matched; the callback has to allow for
      // that.
      attach_(socket, transport);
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
  // The list is emptied first: abort() can run handlers at once, and the loop then walks a copy
  // they cannot change.
  const QList<QPointer<QWebSocket>> upgraded = std::exchange(upgraded_, {});
  for (const QPointer<QWebSocket>& s : upgraded) {
    if (s) s->abort();
  }
}

int PickWsListener::openConnections() const {
  int n = 0;
  for (int count : per_address_) n += count;
  return n;
}

// Counts until the object is destroyed, not merely disconnected. `counting_` and `per_address_`
// are declared before `tcp_`, so they still exist when `tcp_` destroys its remaining sockets.
void PickWsListener::track(QObject* connection, const QString& peer) {
  ++per_address_[peer];
  // Not through `this`: a hand-over drops the socket's connections to it.
  connect(connection, &QObject::destroyed, &counting_, [this, peer] {
    auto it = per_address_.find(peer);
    if (it != per_address_.end() && --*it <= 0) per_address_.erase(it);
  });
}

void PickWsListener::onNewConnection() {
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    // Until the hand-over this listener owns the socket; afterwards the
    // WebSocket made from it does.
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    const QString peer = socket->peerAddress().toString();
    // Checked before counting, so a refused socket takes no place: with a limit of 4, the fifth
    // gets 503.
    if (per_address_.value(peer) >= limits_.connectionsPerAddress) {
      refuse(socket, 503, "busy");
      continue;
    }
    track(socket, peer);
    // Qt would otherwise read whatever arrives into memory, without end.
    socket->setReadBufferSize(limits_.headBufferBytes());
    // Before anything reads or listens: it counts every byte.
    if (!PickWsFrameGuard::watch(socket)) {
      qWarning().noquote() << QStringLiteral("[PickWS] 此平台无法检查来宾帧的掩码");
    }
    // Not upgraded in time: dropped, whether the head never ended or the
    // WebSocket server still waits on it.
    auto* deadline = new QTimer(socket);
    deadline->setObjectName(QString::fromLatin1(kDeadlineName));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket] {
      refusals_.refused(socket->peerAddress().toString(), 408, "handshake timeout");
      socket->abort();
    });
    deadline->start(limits_.handshakeTimeoutMs);
    // Connected after the guard's slot, which therefore runs first on each readyRead.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestBytes(socket); });
  }
}

void PickWsListener::refuse(QTcpSocket* socket, int status, const QByteArray& reason) {
  refusals_.refused(socket->peerAddress().toString(), status, reason);
  // This also drops the deleteLater handler, so it is connected again below with the socket as
  // receiver.
  socket->disconnect(this);
  socket->setReadBufferSize(1);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  socket->write(pickHttpClosingAnswer(status, reason));
  socket->disconnectFromHost();
}

void PickWsListener::onRequestBytes(QTcpSocket* socket) {
  // Peek, so that the WebSocket server still reads the whole handshake.
  const QByteArray head = socket->peek(limits_.headBufferBytes());
  const PickHttpHeadRead read = readPickHttpHead(head, limits_);
  if (read.kind == PickHttpHeadRead::kIncomplete) {
    // A full buffer takes in nothing more, so waiting for the head's end would be in vain.
    if (head.size() >= limits_.headBufferBytes()) refuse(socket, 431, "headers too large");
    return;
  }
  if (read.kind == PickHttpHeadRead::kRefused) return refuse(socket, read.status, read.reason);
  const QString method = QString::fromLatin1(read.request.method);
  const QString path = read.request.url.path();
  // The query is not part of path(), so "/pick/ws?a=1" passes.
  if (path != QLatin1String("/pick/ws") && path != QLatin1String("/pick/ws/")) {
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    return;
  }
  qInfo().noquote() << QStringLiteral("[PickWS] 握手 ") + method + QStringLiteral(" ") + path;
  socket->disconnect(this);
  // No longer a child of `tcp_`, so close() does not find it there. It is listed before the
  // hand-over so that takeHandedOver can match it however soon the upgrade comes.
  socket->setParent(nullptr);
  handed_over_.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
  handed_over_ << socket;
  ws_->handleConnection(socket);
}

QTcpSocket* PickWsListener::takeHandedOver(const QWebSocket* socket) {
  // A connection's two ends name it while it is open.
  for (qsizetype i = 0; i < handed_over_.size(); ++i) {
    QTcpSocket* t = handed_over_[i];
    // Two guests behind one address differ in their peer port. The entry is removed once matched,
    // so a later connection reusing that port cannot find it.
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
