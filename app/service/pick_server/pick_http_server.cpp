#include "service/pick_server/pick_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace zv {

bool PickHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  if (request.method() != QHttpServerRequest::Method::Get) {
    responder.write(QByteArrayLiteral("method"), QByteArrayLiteral("text/plain; charset=utf-8"),
                    QHttpServerResponder::StatusCode::Forbidden);
    return true;
  }
  for (const Route& route : routes_) {
    if (route(request, responder)) return true;
  }
  responder.write(QHttpServerResponder::StatusCode::NotFound);
  return true;
}

void PickHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace zv

#include "moc_pick_http_server.cpp"
