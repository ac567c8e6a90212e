/*
 * Takes guests off the listening socket and asks the shared caps for room before anything is read.
 * An admitted socket becomes a PickHttpConnection, a child of the server, which hands each parsed
 * request back to dispatch, where the routes are tried in the order they were added. A guest
 * without room gets a short 503 instead and is never counted.
 */
#include "service/pick_server/pick_http_server.h"

#include <QTimer>

#include "service/pick_server/pick_http_answer.h"
#include "service/pick_server/pick_http_status.h"
#include "service/pick_server/ipv6_address.h"

namespace zv {

void refuseAtOnce(QTcpSocket* socket, int status, const QByteArray& reason) {
  socket->setReadBufferSize(1);
  // Connected before the close below, which may already end the socket and emit the signal.
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  socket->write(pickHttpClosingAnswer(status, reason));
  socket->disconnectFromHost();
  // A guest that takes nothing of it is not waited on.
  if (socket->state() != QAbstractSocket::UnconnectedState) {
    // The socket is the timer's context, so the call is dropped if the socket is freed first.
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
  }
}

std::shared_ptr<PickConnectionCaps> pickConnectionCapsFor(const PickTransportLimits& limits) {
  // A total of zero or less means the limits set none, and pickTotalConnectionCap() decides.
  return PickConnectionCaps::make(limits.connectionsPerAddress,
                                  limits.totalConnections > 0 ? limits.totalConnections : pickTotalConnectionCap());
}

PickHttpServer::PickHttpServer(PickTransportLimits limits, std::shared_ptr<PickConnectionCaps> caps, QObject* parent)
    : QObject(parent), limits_(limits), caps_(caps ? std::move(caps) : pickConnectionCapsFor(limits_)) {
  tcp_.setListenBacklogSize(limits_.listenBacklog);
  connect(&tcp_, &QTcpServer::newConnection, this, &PickHttpServer::onNewConnection);
}

// The connections must go while caps_ and refusals_ still live; QObject would delete them only
// after the members.
PickHttpServer::~PickHttpServer() { close(); }

bool PickHttpServer::listen(const QHostAddress& address, quint16 port, QString* error) {
  if (tcp_.listen(address, port)) return true;
  if (error) *error = tcp_.errorString();
  return false;
}

void PickHttpServer::close() {
  tcp_.close();
  const QList<PickHttpConnection*> open = findChildren<PickHttpConnection*>(Qt::FindDirectChildrenOnly);
  for (PickHttpConnection* c : open) delete c;
}

void PickHttpServer::onNewConnection() {
  // One signal may stand for several waiting sockets, so the queue is emptied.
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    const QString key = pickGuestKey(socket->peerAddress());
    const PickConnectionCaps::Verdict verdict = caps_->room(PickConnectionCaps::kHttp, key);
    if (verdict == PickConnectionCaps::kAdmitted) {
      caps_->admit(*new PickHttpConnection(socket, key, *this, limits_), PickConnectionCaps::kHttp, key);
      continue;
    }
    // Answered and closed at once, not lingering: a refused guest holds
    // nothing here, not even for a while.
    const QByteArray reason = verdict == PickConnectionCaps::kKeyFull ? "busy" : "full";
    refusals_.refused(key, 503, reason);
    refuseAtOnce(socket, 503, reason);
  }
}

void PickHttpServer::dispatch(const PickHttpRequest& request, PickHttpResponder responder) {
  if (request.method != "GET") {
    refusals_.refused(responder.connection ? responder.connection->guestKey() : QString(), 403, "method");
    return PickHttpAnswer(std::move(responder)).text(PickHttpStatus::Forbidden, QByteArrayLiteral("method"));
  }
  for (const Route& route : routes_) {
    // The first route to return true ends the search. One that returns false must leave the
    // responder usable, as later routes and the 404 answer through it.
    if (route(request, responder)) return;
  }
  PickHttpAnswer(std::move(responder)).send(PickHttpStatus::NotFound, {}, QByteArray());
}

}  // namespace zv

#include "moc_pick_http_server.cpp"
