#pragma once

#include <QFuture>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "service/api/network_service.h"
#include "service/api/system_config_service.h"
#include "service/model/async_task.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "service/pick_server/pick_server_thread.h"
#include "service/pick_server/transport/pick_transport_limits.h"

namespace zv {

class PickHttpServer;
class PickServerService;
class PickWebRoutes;
class PickWsListener;

// The local pick server: the stored switch "remote_server_enabled", the
// HTTP listener for pages, thumbnails and deliveries and the WebSocket
// listener for live picking, both IPv6 only, the machine's preferred
// global IPv6 address, and what the online service says of it. One is made
// at start-up and registered for the whole run. It lives on the interface's
// thread; its ports, connections, routes and the pick service run on a
// thread of their own (PickServerThread), reached only through it.
class Server : public QObject, public PickServerSink {
  Q_OBJECT
 public:
  static constexpr quint16 kHttpPort = 9876;
  static constexpr quint16 kWsPort = 9875;
  static constexpr const char* kEnabledKey = "remote_server_enabled";

  // What the server reaches outside itself; tests bind loopback and
  // ephemeral ports and answer for the online service.
  struct Deps {
    QHostAddress bindAddress = QHostAddress::AnyIPv6;
    quint16 httpPort = kHttpPort;
    quint16 wsPort = kWsPort;
    PickTransportLimits limits;  // of both ports
    std::function<QFuture<ApiResult<Ipv6PingData>>(const QString&)> pingIpv6;
    std::function<QFuture<ConfigMap>()> fetchConfig;
    PickServerService* service = nullptr;  // the process-wide one when none
    // Off: the ports and the service stay on the caller's thread (tests
    // that reach the service directly).
    bool ownThread = true;
  };

  explicit Server(Deps deps, QObject* parent = nullptr);
  ~Server() override;

  // The one registered for the run, or none; registering also hands the
  // desktop's change hooks to it.
  static Server* registered();
  void registerPermanently();
  void unregisterForTesting();

  bool serverEnabled() const;  // throws before the application storage is open
  bool isRunning() const { return is_running_; }
  std::optional<QHostAddress> preferredIpv6() const { return preferred_ipv6_; }
  std::optional<QString> lastError() const { return last_error_; }
  std::optional<bool> ipv6Reachable() const { return ipv6_reachable_; }
  bool ipv6EnabledByConfig() const { return ipv6_enabled_by_config_; }
  quint16 httpPort() const { return http_port_; }
  quint16 wsPort() const { return ws_port_; }
  // These live on the server's thread: touched only through serverThread().
  PickHttpServer* httpServer() const { return http_.get(); }
  PickWsListener* wsListener() const { return ws_.get(); }
  // The page, thumbnail and delivery routes; kept across restarts.
  PickWebRoutes& webRoutes() const { return *routes_; }
  PickServerService& pickService() const { return *service_; }
  const PickServerThread& serverThread() const { return *thread_; }
  // The project's guest token, made when it has none: of the delivery
  // page, or of the pick page.
  QFuture<QString> ensureGuestToken(qint64 projectId, bool delivery);

  AsyncTask<void> start();
  AsyncTask<void> stop();
  AsyncTask<void> startIfEnabled();
  AsyncTask<void> setServerEnabled(bool enabled);
  AsyncTask<void> refreshNetworkInfo();
  AsyncTask<void> probeIpv6Reachability();
  AsyncTask<void> applySystemConfig(ConfigMap config);
  AsyncTask<void> refreshSystemConfig();
  // The online service's reachability answer for `address` on the HTTP port.
  QFuture<ApiResult<Ipv6PingData>> pingIpv6(const QString& address) const { return deps_.pingIpv6(address); }

  // Desktop hooks.
  void afterProjectStructureChange(qint64 projectId) override;
  void afterImageChange(qint64 projectId, qint64 imageId) override;
  void afterTokenChange(qint64 projectId) override;

 signals:
  void changed();
  // A warning the open screen shows in an info bar.
  void warning(const QString& text);

 private:
  void bindListeners();
  void closeListeners();

  Deps deps_;
  std::unique_ptr<PickServerThread> thread_;
  PickServerService* service_;
  QThread* service_home_ = nullptr;  // where the service goes back to
  std::unique_ptr<PickWebRoutes> routes_;
  std::unique_ptr<PickHttpServer> http_;
  std::unique_ptr<PickWsListener> ws_;
  quint16 http_port_ = 0;
  quint16 ws_port_ = 0;
  bool is_running_ = false;
  std::optional<QHostAddress> preferred_ipv6_;
  bool addresses_read_ = true;  // whether the last look at the machine's addresses could read them
  std::optional<QString> last_error_;
  std::optional<bool> ipv6_reachable_;
  bool ipv6_enabled_by_config_ = true;
};

}  // namespace zv
