#include "service/api/helper_service.h"

#include "service/api/api_error.h"
#include "service/api/json_readers.h"

#include <QDebug>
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
      reqText(o, QStringLiteral("name"));
      out << HelperDocItem{anyAsText(o.value(QStringLiteral("id"))), reqText(o, QStringLiteral("url"))};
    }
    return out;
  });
}

HelperDocsCache& HelperDocsCache::instance() {
  static HelperDocsCache cache;
  return cache;
}

QFuture<void> HelperDocsCache::ensureLoaded(const QString& baseUrl) {
  if (load_) return *load_;
  load_ = HelperService(baseUrl)
              .getDocs()
              .then([this](const QList<HelperDocItem>& docs) {
                QHash<QString, QString> urls;
                for (const HelperDocItem& d : docs) urls.insert(d.id, d.url);
                urls_ = urls;
              })
              .onFailed([](const std::exception& e) { qDebug().noquote() << "[HelperDocs] load failed:" << e.what(); });
  return *load_;
}

std::optional<QString> HelperDocsCache::urlOf(const QString& docId) const {
  auto it = urls_.constFind(docId);
  return it == urls_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

}  // namespace zv
