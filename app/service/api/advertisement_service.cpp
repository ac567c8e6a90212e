#include "service/api/advertisement_service.h"

#include "service/api/json_readers.h"

namespace zv {

using json::anyAsText;
using json::isAbsent;

Advertisement Advertisement::fromJson(const QJsonObject& o) {
  auto either = [&o](const char* a, const char* b) {
    const QJsonValue v = o.value(QLatin1String(a));
    return anyAsText(isAbsent(v) ? o.value(QLatin1String(b)) : v);
  };
  return {anyAsText(o.value(QStringLiteral("title"))), either("imageUrl", "image_url"), either("jumpUrl", "jump_url")};
}

QFuture<std::optional<Advertisement>> AdvertisementService::getLatest() {
  return getData(QStringLiteral("/advertisement/latest")).then([](const QJsonObject& reply) -> std::optional<Advertisement> {
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (reply.value(QStringLiteral("code")).toString() != QLatin1String("0000") || !data.isObject()) return std::nullopt;
    Advertisement ad = Advertisement::fromJson(data.toObject());
    if (ad.imageUrl.isEmpty()) return std::nullopt;
    return ad;
  });
}

}  // namespace zv
