/*
 * Fetches the tracking configuration and posts event batches. The configuration's body is parsed a
 * second time with a parser that keeps key order, because Qt's JSON object sorts its keys and the
 * order of the sampling rules decides which one wins.
 */
#include "service/tracking/tracking_api.h"

#include "service/api/json_readers.h"

#include <nlohmann/json.hpp>

namespace zv {

namespace {

QStringList ruleOrderOf(const QByteArray& body) {
  QStringList order;
  // With exceptions off, malformed text yields a discarded value, and the empty order returned for
  // it leaves the caller with sorted keys.
  const auto doc = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return order;
  const auto data = doc.find("data");
  if (data == doc.end() || !data->is_object()) return order;
  const auto rules = data->find("sampling_rules");
  if (rules == data->end() || !rules->is_object()) return order;
  for (auto it = rules->begin(); it != rules->end(); ++it) order << QString::fromStdString(it.key());
  return order;
}

}  // namespace

QFuture<std::optional<TrackingRemoteConfig>> TrackingConfigService::fetch(const QString& appVersion,
                                                                          const QString& platform) {
  return getDataWithBody(QStringLiteral("/logs/config"), {{"app_version", appVersion}, {"platform", platform}})
      .then([](const ReplyWithBody& reply) -> std::optional<TrackingRemoteConfig> {
        const QJsonValue code = reply.object.value(QStringLiteral("code"));
        // `toString()` gives an empty string for a code that is not text, so a number other than 0
        // fails both tests.
        const bool success = (json::isInteger(code) && code.toInteger() == 0) || code.toString() == QLatin1String("0000");
        const QJsonValue data = reply.object.value(QStringLiteral("data"));
        if (!success || !data.isObject()) return std::nullopt;
        return TrackingRemoteConfig{data.toObject(), ruleOrderOf(reply.body)};
      });
}

QFuture<QJsonObject> TrackingApiService::uploadBatch(const QJsonArray& events) {
  return postJson(QStringLiteral("/logs/batch"), {{"events", events}}, RetryPolicy::Never);
}

bool TrackingApiService::isAccepted(const QJsonObject& reply) {
  const QJsonValue code = reply.value(QStringLiteral("code"));
  // A number is settled here; a missing code falls through and is refused because it is not a
  // string.
  if (json::isInteger(code)) return code.toInteger() == 0;
  const QString text = code.toString();
  return code.isString() && (text == QLatin1String("0") || text == QLatin1String("0000") ||
                             text == QLatin1String("SUCCESS_CODE"));
}

}  // namespace zv
