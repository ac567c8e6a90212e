/*
 * Fetches the configuration list, turns the reply into a text map and holds the download host that
 * the map may override. getConfigMap answers from the cache, joins a running fetch or starts a
 * request, and readConfigMap parses the reply before it is cached. MyStrings is separate
 * process-wide state: a fetched map changes the host once it is passed to applySystemConfig.
 */
#include "service/api/system_config_service.h"

#include "service/api/backend_address.h"
#include "service/api/json_readers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPromise>

namespace zv {

using json::anyAsText;
using json::isAbsent;

namespace {
// Empty until a host is set or configured; the setting answers meanwhile.
QString& dnHostSlot() {
  static QString host;
  return host;
}
}  // namespace

ConfigMap SystemConfigService::readConfigMap(const QJsonObject& reply) {
  ConfigMap map;
  // A code sent as a number also yields the empty map, since toString() gives an empty text for a
  // JSON value that is not a string.
  if (reply.value(QStringLiteral("code")).toString() != QLatin1String("0000")) return map;
  const QJsonValue data = reply.value(QStringLiteral("data"));
  if (!data.isArray()) return map;
  for (const QJsonValue& e : data.toArray()) {
    if (!e.isObject()) continue;
    const QJsonObject o = e.toObject();
    // The camel-case name wins and the snake-case one is the fallback; when two entries share a
    // key, the later one replaces the earlier.
    const QJsonValue keyValue = isAbsent(o.value(QStringLiteral("configKey"))) ? o.value(QStringLiteral("config_key"))
                                                                               : o.value(QStringLiteral("configKey"));
    if (isAbsent(keyValue)) continue;
    const QString key = anyAsText(keyValue);
    if (key.isEmpty()) continue;
    const QJsonValue value = isAbsent(o.value(QStringLiteral("configValue"))) ? o.value(QStringLiteral("config_value"))
                                                                             : o.value(QStringLiteral("configValue"));
    map.insert(key, anyAsText(value));
  }
  return map;
}

QFuture<ConfigMap> SystemConfigService::getConfigMap(bool refresh) {
  if (!refresh && state_->cached) return QtFuture::makeReadyFuture(*state_->cached);
  // A refresh during a running fetch joins it. A failed fetch skips the caching step and counts as
  // finished, so the earlier cache stays and the next refresh sends a new request.
  if (state_->running && !state_->running->isFinished()) return *state_->running;
  std::shared_ptr<State> state = state_;
  QFuture<ConfigMap> fetch =
      getData(QStringLiteral("/system/config/list")).then(readConfigMap).then([state](ConfigMap map) {
        state->cached = map;
        return map;
      });
  state_->running = fetch;
  return fetch;
}

QString MyStrings::dnHost() { return dnHostSlot().isEmpty() ? modelDownloadHost() : dnHostSlot(); }
void MyStrings::setDnHost(const QString& host) { dnHostSlot() = host; }

void MyStrings::applySystemConfig(const ConfigMap& config) {
  if (!config.contains(QStringLiteral("dn_host"))) return;
  QString host = config.value(QStringLiteral("dn_host")).trimmed();
  if (host.isEmpty()) return;
  if (host.endsWith(QLatin1Char('/'))) host.chop(1);
  dnHostSlot() = host;
}

}  // namespace zv
