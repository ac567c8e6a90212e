#include "service/api/api_result.h"

namespace zv {

QString replyCode(const QJsonObject& reply) {
  const QJsonValue code = reply.value(QStringLiteral("code"));
  if (!code.isString()) throw ApiTypeError(QStringLiteral("code: expected text"));
  return code.toString();
}

QString replyMessage(const QJsonObject& reply) {
  const QJsonValue m = reply.value(QStringLiteral("message"));
  if (json::isAbsent(m)) return QStringLiteral("未知错误");
  return m.isString() ? m.toString() : json::anyAsText(m);
}

ApiStatus replyStatus(const QJsonObject& reply) { return {replyCode(reply), replyMessage(reply)}; }

}  // namespace zv
