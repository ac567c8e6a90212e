/*
 * Fetches the help documents and reduces each entry to its id and URL. A null `data` or a null
 * entry is tolerated; any other wrong shape throws inside the continuation and so fails the
 * returned future.
 */
#include "service/api/helper_service.h"

#include "service/api/api_error.h"
#include "service/api/json_readers.h"

#include <QJsonArray>

namespace zv {

using namespace json;

QFuture<QList<HelperDocItem>> HelperService::getDocs() {
  return getData(QStringLiteral("/helper/docs")).then([](const QJsonObject& reply) {
    QList<HelperDocItem> out;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (isAbsent(data)) return out;
    if (!data.isArray()) throw ApiTypeError(QStringLiteral("data: expected list"));
    for (const QJsonValue& e : data.toArray()) {
      if (e.isNull()) continue;
      if (!e.isObject()) throw ApiTypeError(QStringLiteral("data: expected objects"));
      const QJsonObject o = e.toObject();
      // The name is read only as a check: an entry whose name is missing or not text fails the
      // whole list.
      reqText(o, QStringLiteral("name"));
      out << HelperDocItem{anyAsText(o.value(QStringLiteral("id"))), reqText(o, QStringLiteral("url"))};
    }
    return out;
  });
}

}  // namespace zv
