#include "service/pick_server/pick_http_server.h"

#include "service/pick_server/pick_http_answer.h"
#include "service/pick_server/pick_http_status.h"

namespace zv {

PickHttpServer::PickHttpServer(PickTransportLimits limits, QObject* parent) : QObject(parent), limits_(limits) {
  connect(&tcp_, &QTcpServer::newConnection, this, &PickHttpServer::onNewConnection);
}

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
  per_address_.clear();
}

int PickHttpServer::openConnections() const {
  int n = 0;
  for (int count : per_address_) n += count;
  return n;
}

void PickHttpServer::onNewConnection() {
  while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
    const QString peer = socket->peerAddress().toString();
    int& count = per_address_[peer];
    if (count >= limits_.connectionsPerAddress) {
      // Answered and closed at once: the guest holds nothing here.
      refusals_.refused(peer, 503, "busy");
      socket->setReadBufferSize(1);
      socket->write(pickHttpClosingAnswer(503, "busy"));
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      socket->disconnectFromHost();
      continue;
    }
    ++count;
    new PickHttpConnection(socket, *this, limits_);
  }
}

void PickHttpServer::connectionClosed(const QString& peer) {
  auto it = per_address_.find(peer);
  if (it == per_address_.end()) return;
  if (--*it <= 0) per_address_.erase(it);
}

void PickHttpServer::dispatch(const PickHttpRequest& request, PickHttpResponder responder) {
  if (request.method != "GET") {
    refusals_.refused(responder.connection ? responder.connection->peer() : QString(), 403, "method");
    return PickHttpAnswer(std::move(responder)).text(PickHttpStatus::Forbidden, QByteArrayLiteral("method"));
  }
  for (const Route& route : routes_) {
    if (route(request, responder)) return;
  }
  PickHttpAnswer(std::move(responder)).send(PickHttpStatus::NotFound, {}, QByteArray());
}

}  // namespace zv

#include "moc_pick_http_server.cpp"
