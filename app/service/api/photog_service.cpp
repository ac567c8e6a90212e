/*
 * Fetches the account and reduces the reply to an optional record.
 */
#include "service/api/photog_service.h"

#include "service/api/api_result.h"

namespace zv {

QFuture<std::optional<Photog>> PhotogService::getInfo() {
  return getData(QStringLiteral("/photog/info")).then([](const QJsonObject& reply) -> std::optional<Photog> {
    const auto result = ApiResult<Photog>::fromJson(reply, [](const QJsonValue& v) {
      if (!v.isObject()) throw ApiTypeError(QStringLiteral("data: expected object"));
      return Photog::fromJson(v.toObject());
    });
    // A refusal by the backend ends as nullopt, which callers cannot tell from a reply without
    // data.
    if (!result.ok()) return std::nullopt;
    return result.data;
  });
}

}  // namespace zv
