// The program's own pick server swapped, once the database is open, for one
// on the loopback address and ports of the system's choosing; it asks the
// stand-in for its configuration and reachability as the program's does.
#pragma once

#include <QCoreApplication>
#include <QPointer>

#include "service/pick_server/ipv6_address.h"
#include "service/pick_server/server.h"

namespace zv::e2e {

class LoopbackPickServer {
 public:
  ~LoopbackPickServer() { release(); }
  void swapIn() {
    if (Server* started = Server::registered()) started->unregisterForTesting();
    Server::Deps deps;
    deps.bindAddress = QHostAddress::LocalHostIPv6;
    deps.httpPort = 0;
    deps.wsPort = 0;
    server_ = new Server(deps, QCoreApplication::instance());
    server_->registerPermanently();
  }
  // Also forgets the address seam of the walk.
  void release() {
    setNetworkAddressListerForTesting({});
    if (server_) {
      server_->unregisterForTesting();
      delete server_.data();
    }
  }
  Server* operator->() const { return server_.data(); }

 private:
  QPointer<Server> server_;
};

}  // namespace zv::e2e
