#pragma once

#include <QAbstractHttpServer>

#include <functional>

namespace zv {

// The HTTP port's handler chain: anything but GET is refused with 403
// "method" whatever its path; a GET no route takes is an empty 404.
class PickHttpServer : public QAbstractHttpServer {
  Q_OBJECT
 public:
  // True when the route answered the request.
  using Route = std::function<bool(const QHttpServerRequest&, QHttpServerResponder&)>;

  explicit PickHttpServer(QObject* parent = nullptr) : QAbstractHttpServer(parent) {}
  void addRoute(Route route) { routes_.push_back(std::move(route)); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  std::vector<Route> routes_;
};

}  // namespace zv
