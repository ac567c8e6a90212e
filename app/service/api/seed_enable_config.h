// The seed-user promotion switch of the configuration key `seed_enable`.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zv {

struct SeedEnableConfig {
  qint64 status = 0;
  QString icon;
  QString url;

  bool enabled() const { return status == 1 && !url.isEmpty() && !icon.isEmpty(); }
  static SeedEnableConfig fromJson(const QJsonObject& o);
  // The JSON text of the key; nullopt when it is empty, malformed or not an
  // object.
  static std::optional<SeedEnableConfig> parse(const QString& text);
};

}  // namespace zv
