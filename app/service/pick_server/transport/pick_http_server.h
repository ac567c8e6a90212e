#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

#include "service/pick_server/transport/pick_admitting_tcp_server.h"
#include "service/pick_server/transport/pick_connection_caps.h"
#include "service/pick_server/transport/pick_http_connection.h"
#include "service/pick_server/transport/pick_http_request.h"
#include "service/pick_server/transport/pick_link_judge.h"
#include "service/pick_server/transport/pick_refusal_log.h"
#include "service/pick_server/transport/pick_transport_limits.h"

namespace zv {

// Answers a connection that is refused before it is read (status and short
// body), closes it and frees the socket; the socket must not be counted.
// Past `mostClosing` refused sockets still closing (each holds a
// descriptor the total does not count) a refusal is a reset at once, so
// that a flood's refusals never eat the room kept for the program.
// A guest that takes nothing of the answer is dropped a second later, on
// `deadlines`.
void refuseAtOnce(QTcpSocket* socket, int status, const QByteArray& reason, int mostClosing, PickDeadlines& deadlines);
// How many may be closing so under a soft descriptor limit, beside `total`
// connections of two descriptors each.
int pickMostClosingRefusals(qint64 softLimit, int total);
// The door for a newcomer from `peer` on `descriptor` and `port`: let in
// when it fits (room made for it); when the total holds it out and it could
// be let in with the link, its first request, when waiting already whole
// and judged at once, lets it in as showing the link or refuses it; else it
// waits on probation when a place is free. A refusal is logged.
PickAdmittingTcpServer::Door pickDoorFor(PickConnectionCaps& caps, PickConnectionCaps::Port port, PickRefusalLog& log,
                                         const QHostAddress& peer, int descriptor, const PickLinkJudge& judge,
                                         const PickTransportLimits& limits);

// A port's own caps from `limits`.
std::shared_ptr<PickConnectionCaps> pickConnectionCapsFor(const PickTransportLimits& limits);

// The HTTP port: its own reader of requests within the transport's limits
// (see PickHttpConnection), the caps of open connections (see
// PickConnectionCaps; shared with the WebSocket port), and the handler chain: anything but GET is refused with 403 "method"
// whatever its path, without reading its body; a GET no route takes is an
// empty 404.
class PickHttpServer : public PickHttpHost {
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
  // Requests it judges to carry the link mark their connection a customer's
  // (see PickConnectionCaps); a connection on probation is answered only
  // once its request is found to.
  void setLinkJudge(PickLinkJudge judge) { link_judge_ = std::move(judge); }

  // False with the platform's text in `error`.
  bool listen(const QHostAddress& address, quint16 port, QString* error);
  // Forceful: open connections are dropped.
  void close();
  QHostAddress serverAddress() const { return tcp_.serverAddress(); }
  quint16 serverPort() const { return tcp_.serverPort(); }
  const PickTransportLimits& limits() const { return limits_; }
  PickRefusalLog& refusals() override { return refusals_; }
  PickDeadlines& deadlines() override { return deadlines_; }
  int openConnections() const { return caps_->open(PickConnectionCaps::kHttp); }
  // Shared with the WebSocket port when the server made both.
  const PickConnectionCaps& caps() const { return *caps_; }

  // For the connections.
  void dispatch(const PickHttpRequest& request, PickHttpResponder responder) override;

 private:
  void onNewConnection();
  void route(const PickHttpRequest& request, PickHttpResponder responder);

  // Freed after every connection and socket that may still set one.
  PickDeadlines deadlines_;
  PickTransportLimits limits_;
  PickLinkJudge link_judge_;
  PickAdmittingTcpServer tcp_;
  std::vector<Route> routes_;
  std::shared_ptr<PickConnectionCaps> caps_;
  int most_closing_;
  PickRefusalLog refusals_{QStringLiteral("PickHttp")};
};

}  // namespace zv
