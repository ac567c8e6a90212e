/*
 * Asks the backend whether an IPv6 address answers at the local pick server's port. ApiResult
 * reads the reply's envelope and hands `data` to Ipv6PingData::fromJson, which throws ApiTypeError
 * when `latencyMs` is present but not a number.
 */
#include "service/api/network_service.h"

#include <cmath>

namespace zv {

using namespace json;

Ipv6PingData Ipv6PingData::fromJson(const QJsonObject& o) {
  Ipv6PingData d;
  d.reachable = reqBool(o, QStringLiteral("reachable"));
  const QJsonValue latency = o.value(QStringLiteral("latencyMs"));
  if (!isAbsent(latency)) {
    if (!latency.isDouble()) throw ApiTypeError(QStringLiteral("latencyMs: expected number"));
    // Rounds to the nearest whole number, halves away from zero: 12.5 becomes 13.
    d.latencyMs = std::llround(latency.toDouble());
  }
  d.error = optText(o, QStringLiteral("error"));
  return d;
}

QFuture<ApiResult<Ipv6PingData>> NetworkService::pingIpv6(const QString& ipv6) {
  return getData(QStringLiteral("/network/ipv6/ping"), {{"ipv6", ipv6}, {"port", kLocalPickServerPort}})
      .then([](const QJsonObject& reply) {
        return ApiResult<Ipv6PingData>::fromJson(reply, [](const QJsonValue& v) {
          if (!v.isObject()) throw ApiTypeError(QStringLiteral("data: expected object"));
          return Ipv6PingData::fromJson(v.toObject());
        });
      });
}

}  // namespace zv
