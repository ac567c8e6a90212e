/*
 * Binds an HTTP and a WebSocket port for guests and decides when they may be open. Starting always
 * stops first, then looks up the machine's global IPv6 address, then binds both ports or neither.
 * The stored switch is written in one place, and a reachability check or a system configuration
 * that rules the server out closes it through that same path. Listeners, routes and the pick
 * service are worked on inside jobs given to the server's thread, while flags, port numbers and
 * the last error are kept on the caller's side and announced with changed().
 */
#include "service/pick_server/server.h"

#include <QDebug>
#include <QTcpServer>

#include <stdexcept>

#include "service/api/backend_address.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/pick_web_routes.h"
#include "service/pick_server/transport/pick_ws_listener.h"
#include "storage/app_storage.h"

namespace zv {

namespace {

Server*& registeredSlot() {
  static Server* server = nullptr;
  return server;
}

QString addressText(const QHostAddress& a) { return a.toString(); }

}  // namespace

// The initializers lean on the order the members are declared in: the thread and the service come
// from deps_, and the routes from the service and its database. Online calls the caller left empty
// get the real backend here, so later code calls both without a check.
Server::Server(Deps deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      thread_(std::make_unique<PickServerThread>(deps_.ownThread)),
      service_(deps_.service ? deps_.service : &PickServerService::instance()),
      routes_(std::make_unique<PickWebRoutes>(*service_, service_->database())) {
  if (!deps_.pingIpv6) {
    deps_.pingIpv6 = [](const QString& ip) { return NetworkService(backendBaseUrl()).pingIpv6(ip); };
  }
  if (!deps_.fetchConfig) {
    deps_.fetchConfig = [] { return SystemConfigService(backendBaseUrl()).getConfigMap(true); };
  }
  if (thread_->isOwnThread()) {
    // Noted before the move, because the destructor sends the service back there. Qt lets an
    // object be moved only from the thread it lives on, so the constructor must run on the
    // service's own.
    service_home_ = service_->thread();
    service_->moveToThread(thread_->thread());
    routes_->moveToThread(thread_->thread());
  }
}

// The listeners go first, since the callbacks given to them hold plain pointers to the routes and
// the service. The service is not owned and outlives the server, so it is handed back, not freed.
Server::~Server() {
  closeListeners();
  if (thread_->isOwnThread()) {
    // Freed or sent back from their own thread, before it ends.
    PickServerService* service = service_;
    QThread* home = service_home_;
    thread_->run([this, service, home] {
      routes_.reset();
      service->moveToThread(home);
    });
    thread_.reset();
  }
  // Another server may hold the slot; freeing this one then leaves that registration alone.
  if (registeredSlot() == this) unregisterForTesting();
}

Server* Server::registered() { return registeredSlot(); }

void Server::registerPermanently() {
  registeredSlot() = this;
  PickServerBridge::setSink(this);
}

void Server::unregisterForTesting() {
  if (registeredSlot() == this) registeredSlot() = nullptr;
  PickServerBridge::setSink(nullptr);
}

// A switch never stored reads as off.
bool Server::serverEnabled() const { return appStorage().readBool(QString::fromLatin1(kEnabledKey)).value_or(false); }

QFuture<QString> Server::ensureGuestToken(qint64 projectId, bool delivery) {
  PickServerService* service = service_;
  return thread_->ask<QString>([service, projectId, delivery] {
    if (delivery) return service->ensureDeliveryToken(projectId).future();
    return service->ensureProjectToken(projectId).future();
  });
}

// Copes with either listener missing, as after a bind that got only halfway, and may be called
// again with none left. The port numbers return to 0, which stands for not listening.
void Server::closeListeners() {
  thread_->run([this] {
    if (http_) {
      http_->close();
      http_.reset();
    }
    if (ws_) {
      ws_->close();
      ws_.reset();
    }
  });
  http_port_ = 0;
  ws_port_ = 0;
}

// The job fills `error` and `bound` by reference and catches its own exceptions, so a failure is
// thrown on the caller's side, after the job. If HTTP binds on 9876 but 9875 is taken, http_ is
// already set and `bound` stays false: the throw reaches start(), whose closeListeners() takes the
// HTTP port down again.
void Server::bindListeners() {
  QString error;
  bool bound = false;
  thread_->run([&] {
    try {
      // One count of both ports' connections.
      const std::shared_ptr<PickConnectionCaps> caps = pickConnectionCapsFor(deps_.limits);
      qInfo().noquote() << QStringLiteral("[Server] 连接上限：每个来源每个端口 %1 个，两个端口合计 %2 个")
                               .arg(caps->perKey())
                               .arg(caps->total());
      auto http = std::make_unique<PickHttpServer>(deps_.limits, caps);
      if (!http->listen(deps_.bindAddress, deps_.httpPort, &error)) return;
      // Done for each bind: closeListeners() frees the HTTP server, while the routes are kept
      // across restarts.
      routes_->install(*http);
      http_ = std::move(http);
      PickServerService* service = service_;
      auto ws = std::make_unique<PickWsListener>(
          [service](QWebSocket* socket, QTcpSocket* transport) { service->attachPickWsSession(socket, transport); },
          deps_.limits, caps);
      PickWebRoutes* routes = routes_.get();
      ws->setLinkJudge([routes](const PickHttpRequest& request) { return routes->showsLink(request); });
      if (!ws->listen(deps_.bindAddress, deps_.wsPort, &error)) return;
      ws_ = std::move(ws);
      qInfo().noquote() << QStringLiteral("[Server] 已启动(IPv6) HTTP=%1(%2) WS=%3(%4)")
                               .arg(http_->serverPort())
                               .arg(addressText(http_->serverAddress()))
                               .arg(ws_->serverPort())
                               .arg(addressText(ws_->serverAddress()));
      // Read back from the listeners, since asking for port 0 lets the system choose. The copies
      // let httpPort() and wsPort() answer without touching objects of the other thread.
      http_port_ = http_->serverPort();
      ws_port_ = ws_->serverPort();
      bound = true;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  });
  if (!bound) throw std::runtime_error(error.isEmpty() ? QStringLiteral("端口监听失败").toStdString() : error.toStdString());
}

// Doubles as a restart. A failed bind is not thrown to whoever awaits this: it ends in last_error_
// with isRunning() false, so callers must look there.
AsyncTask<void> Server::start() {
  QFuture<void> stopped = stop();
  co_await stopped;
  last_error_.reset();
  QFuture<void> refreshed = refreshNetworkInfo();
  co_await refreshed;
  try {
    bindListeners();
    is_running_ = true;
  } catch (const std::exception& e) {
    last_error_ = QString::fromUtf8(e.what());
    is_running_ = false;
    closeListeners();
    qWarning().noquote() << QStringLiteral("[Server] 启动失败: ") + *last_error_;
  }
  emit changed();
}

AsyncTask<void> Server::stop() {
  // Taken before closeListeners() empties both. start() passes through here even when nothing was
  // listening, and then no stop is logged.
  const bool wasBound = http_ || ws_;
  PickServerService* service = service_;
  QFuture<void> disposed = thread_->ask<void>([service] { return service->dispose().future(); });
  co_await disposed;
  closeListeners();
  is_running_ = false;
  if (wasBound) qInfo().noquote() << QStringLiteral("[Server] 已停止");
  emit changed();
}

AsyncTask<void> Server::startIfEnabled() {
  if (serverEnabled()) {
    QFuture<void> started = start();
    co_await started;
  }
}

// Turning on is refused while the configuration forbids it, and the stored switch is left as it
// was; turning off is never refused. The switch is written before start() runs, so a failed bind
// leaves it on and startIfEnabled() tries again.
AsyncTask<void> Server::setServerEnabled(bool enabled) {
  if (enabled && !ipv6_enabled_by_config_) {
    last_error_ = QStringLiteral("系统配置已关闭本机直连（IPv6）");
    emit changed();
    co_return;
  }
  appStorage().write(QString::fromLatin1(kEnabledKey), enabled);
  if (!enabled) ipv6_reachable_.reset();
  QFuture<void> done = enabled ? start() : stop();
  co_await done;
  emit changed();
}

AsyncTask<void> Server::refreshNetworkInfo() {
  const PickGlobalIpv6 found = pickCheckGlobalIpv6();
  addresses_read_ = found.read;
  // Unread, the address last seen stands.
  if (found.read) preferred_ipv6_ = found.address;
  emit changed();
  co_return;
}

// Turns the server off only on a definite finding: no global address, or an answer that it cannot
// be reached. Unreadable interfaces or a failed online check leave the switch on.
AsyncTask<void> Server::probeIpv6Reachability() {
  if (!serverEnabled()) {
    ipv6_reachable_.reset();
    emit changed();
    co_return;
  }
  QFuture<void> refreshed = refreshNetworkInfo();
  co_await refreshed;
  if (!addresses_read_) {
    // A check that could not run says nothing of the address: the server
    // stays as the photographer set it, and the next check tries again.
    qWarning().noquote() << QStringLiteral("[Server] 无法读取本机网络地址，本次未检测公网 IPv6，远程选片保持开启");
    co_return;
  }
  if (!preferred_ipv6_ || preferred_ipv6_->toString().isEmpty()) {
    qInfo().noquote() << QStringLiteral("[Server] 未检测到公网 IPv6，已自动关闭远程选片");
    QFuture<void> off = setServerEnabled(false);
    co_await off;
    emit warning(QStringLiteral("未检测到公网 IPv6，远程选片已自动关闭"));
    co_return;
  }
  QFuture<ApiResult<Ipv6PingData>> asked = deps_.pingIpv6(preferred_ipv6_->toString());
  ApiResult<Ipv6PingData> answer;
  try {
    answer = co_await asked;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[Server] IPv6 连通检测失败: ") + QString::fromUtf8(e.what());
    answer = {};
  }
  if ((answer.code == QLatin1String("0000") || answer.code == QLatin1String("0")) && answer.data) {
    // A "no" is visible only during the changed() that follows: setServerEnabled(false) clears the
    // answer again.
    ipv6_reachable_ = answer.data->reachable;
    emit changed();
    if (answer.data->reachable) co_return;
    qInfo().noquote() << QStringLiteral("[Server] IPv6 外网不可达，已自动关闭远程选片");
    QFuture<void> off = setServerEnabled(false);
    co_await off;
    emit warning(QStringLiteral("IPv6 外网不可达，远程选片已自动关闭"));
    co_return;
  }
  // Nothing was learned, from an error code or an answer without data, so the previous answer is
  // dropped too.
  ipv6_reachable_.reset();
  emit changed();
}

// A configuration without the key keeps the last permission, and any value but "1" withdraws it.
// Withdrawing also turns the stored switch off, so a later "1" permits the server again but does
// not start it.
AsyncTask<void> Server::applySystemConfig(ConfigMap config) {
  MyStrings::applySystemConfig(config);
  if (!config.contains(QStringLiteral("ipv6_enable"))) co_return;
  const bool allowed = config.value(QStringLiteral("ipv6_enable")) == QLatin1String("1");
  if (allowed == ipv6_enabled_by_config_) co_return;
  ipv6_enabled_by_config_ = allowed;
  if (!allowed && serverEnabled()) {
    QFuture<void> off = setServerEnabled(false);
    co_await off;
  }
  emit changed();
}

AsyncTask<void> Server::refreshSystemConfig() {
  QFuture<ConfigMap> fetched = deps_.fetchConfig();
  ConfigMap config;
  try {
    config = co_await fetched;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[Server] 系统配置获取失败: ") + QString::fromUtf8(e.what());
  }
  // After a failed fetch the map is empty, which leaves the IPv6 permission unchanged.
  QFuture<void> applied = applySystemConfig(config);
  co_await applied;
}

// Both calls go in one job, so the snapshot is sent before the tokens are rechecked.
void Server::afterProjectStructureChange(qint64 projectId) {
  PickServerService* service = service_;
  thread_->post([service, projectId] {
    service->broadcastSnapshot(projectId);
    service->recheckTokens(projectId);
  });
}

void Server::afterImageChange(qint64 projectId, qint64 imageId) {
  PickServerService* service = service_;
  thread_->post([service, projectId, imageId] { service->broadcastImageRow(projectId, imageId); });
}

void Server::afterTokenChange(qint64 projectId) {
  PickServerService* service = service_;
  thread_->post([service, projectId] { service->recheckTokens(projectId); });
}

}  // namespace zv

#include "moc_server.cpp"
