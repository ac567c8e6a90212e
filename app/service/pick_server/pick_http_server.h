#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

#include "service/pick_server/pick_connection_caps.h"
#include "service/pick_server/pick_http_connection.h"
#include "service/pick_server/pick_http_request.h"
#include "service/pick_server/pick_refusal_log.h"
#include "service/pick_server/pick_transport_limits.h"

namespace zv {

// Answers a connection that is refused before it is read (status and short
// body), closes it and frees the socket; the socket must not be counted.
void refuseAtOnce(QTcpSocket* socket, int status, const QByteArray& reason);

// A port's own caps from `limits`.
std::shared_ptr<PickConnectionCaps> pickConnectionCapsFor(const PickTransportLimits& limits);

// The HTTP port: its own reader of requests within the transport's limits
// (see PickHttpConnection), the caps of open connections (see
// PickConnectionCaps; shared with the WebSocket port), and the handler chain: anything but GET is refused with 403 "method"
// whatever its path, without reading its body; a GET no route takes is an
// empty 404.
class PickHttpServer : public QObject {
  Q_OBJECT
 public:
  // True when the route took the request; it then answers through the
  // responder, now or later.
  using Route = std::function<bool(const PickHttpRequest&, PickHttpResponder&)>;

  // Without `caps`, this port's own, from `limits`.
  explicit PickHttpServer(PickTransportLimits limits = {}, std::shared_ptr<PickConnectionCaps> caps = {},
                          QObject* parent = nullptr);
  ~PickHttpServer() override;
  void addRoute(Route route) { routes_.push_back(std::move(route)); }

  // False with the platform's text in `error`.
  bool listen(const QHostAddress& address, quint16 port, QString* error);
  // Forceful: open connections are dropped.
  void close();
  QHostAddress serverAddress() const { return tcp_.serverAddress(); }
  quint16 serverPort() const { return tcp_.serverPort(); }
  const PickTransportLimits& limits() const { return limits_; }
  PickRefusalLog& refusals() { return refusals_; }
  int openConnections() const { return caps_->open(PickConnectionCaps::kHttp); }
  // Shared with the WebSocket port when the server made both.
  const PickConnectionCaps& caps() const { return *caps_; }

  // For the connections.
  void dispatch(const PickHttpRequest& request, PickHttpResponder responder);

 private:
  void onNewConnection();

  PickTransportLimits limits_;
  QTcpServer tcp_;
  std::vector<Route> routes_;
  std::shared_ptr<PickConnectionCaps> caps_;
  PickRefusalLog refusals_{QStringLiteral("PickHttp")};
};

}  // namespace zv
