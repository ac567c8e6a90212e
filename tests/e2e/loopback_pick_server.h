// The program's own pick server swapped, once the database is open, for one
// on the loopback address and ports of the system's choosing; it asks the
// stand-in for its configuration and reachability as the program's does,
// and counts the configuration answers it got.
#pragma once

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <memory>

#include "service/api/backend_address.h"
#include "service/pick_server/transport/ipv6_address.h"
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
    deps.fetchConfig = [answers = config_answers_] {
      return SystemConfigService(backendBaseUrl()).getConfigMap(true).then([answers](ConfigMap map) {
        ++*answers;
        return map;
      });
    };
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
  // Configuration reads of the server answered since it was swapped in.
  int configAnswers() const { return *config_answers_; }

 private:
  QPointer<Server> server_;
  // Shared with reads still on their way when the server goes.
  std::shared_ptr<std::atomic_int> config_answers_ = std::make_shared<std::atomic_int>(0);
};

}  // namespace zv::e2e
