/*
 * Reads the promotion switch from configuration text. A status that is neither an integer nor a
 * string stays 0, which keeps enabled() false.
 */
#include "service/api/seed_enable_config.h"

#include "service/api/json_readers.h"

#include <QJsonDocument>

namespace zv {

SeedEnableConfig SeedEnableConfig::fromJson(const QJsonObject& o) {
  SeedEnableConfig c;
  const QJsonValue status = o.value(QStringLiteral("status"));
  if (json::isInteger(status)) {
    c.status = status.toInteger();
  } else if (status.isString()) {
    // " 1 " counts as 1; text that is not a number gives 0.
    c.status = status.toString().trimmed().toLongLong();
  }
  c.icon = json::anyAsText(o.value(QStringLiteral("icon")));
  c.url = json::anyAsText(o.value(QStringLiteral("url")));
  return c;
}

std::optional<SeedEnableConfig> SeedEnableConfig::parse(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // Malformed text yields a null document, so the object check below covers it too.
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  return fromJson(doc.object());
}

}  // namespace zv
