/*
 * Fetches the ID-photo list and passes its `data` to the caller's parser. An error code, absent
 * data, an empty parser and a parser that finds nothing all give nullopt, so callers cannot tell
 * them apart.
 */
#include "service/api/id_photo_size_service.h"

#include "service/api/api_result.h"

#include <QDebug>

namespace zv {

QFuture<std::optional<QVariant>> IdPhotoSpecService::fetchConfig(Parser parser) {
  return getData(QStringLiteral("/id/photo/spec/list")).then([parser](const QJsonObject& reply) -> std::optional<QVariant> {
    const ApiStatus status = replyStatus(reply);
    if (!status.ok()) {
      qDebug().noquote() << QStringLiteral("[IdPhotoSpecs] 接口错误: %1 %2").arg(status.code, status.message);
      return std::nullopt;
    }
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (json::isAbsent(data) || !parser) return std::nullopt;
    return parser(data);
  });
}

}  // namespace zv
