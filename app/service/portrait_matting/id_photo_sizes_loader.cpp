/*
 * Loads the ID-photo configuration over the network and keeps the first usable result in a
 * process-wide slot that later calls answer from. A reply passes through a parser, a second check
 * and then the slot, while failures become an empty result and leave the slot unset.
 */
#include "service/portrait_matting/id_photo_sizes_loader.h"

#include "service/api/backend_address.h"
#include "service/api/id_photo_size_service.h"
#include "utils/data_errors.h"

#include <QDebug>
#include <QVariant>

#include <memory>

namespace zv {

namespace {

std::optional<IdPhotoSpecsConfig>& idsKeptConfig() {
  static std::optional<IdPhotoSpecsConfig> kept;
  return kept;
}

}  // namespace

QFuture<std::optional<IdPhotoSpecsConfig>> loadIdPhotoSpecsConfig() {
  if (idsKeptConfig()) return QtFuture::makeReadyFuture(idsKeptConfig());
  // The try covers what is thrown while the request is being started; an exception carried by the
  // future skips the continuation and reaches onFailed below. The client is captured in the first
  // continuation so that it lives until the reply is in.
  QFuture<std::optional<QVariant>> fetched;
  try {
    auto client = std::make_shared<IdPhotoSpecService>(backendBaseUrl());
    fetched = client->fetchConfig([](const QJsonValue& data) -> std::optional<QVariant> {
                       const IdPhotoSpecsConfig config = IdPhotoSpecsConfig::parseConfigPayload(data);
                       if (config.selectableSpecs().isEmpty()) return std::nullopt;
                       return QVariant::fromValue(config);
                     })
                  .then([client](const std::optional<QVariant>& v) { return v; });
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[IdPhotoSpecs] API 加载失败: ") + errorText(e);
    return QtFuture::makeReadyFuture(std::optional<IdPhotoSpecsConfig>());
  }
  return fetched
      .then([](const std::optional<QVariant>& v) -> std::optional<IdPhotoSpecsConfig> {
        // A variant of another type would convert to a default-constructed config, hence the type
        // check before the value is used.
        if (!v || !v->canConvert<IdPhotoSpecsConfig>() || v->value<IdPhotoSpecsConfig>().selectableSpecs().isEmpty()) {
          qWarning().noquote() << QStringLiteral("[IdPhotoSpecs] 接口未返回可用规格数据");
          return std::nullopt;
        }
        idsKeptConfig() = v->value<IdPhotoSpecsConfig>();
        return idsKeptConfig();
      })
      .onFailed([](const std::exception& e) -> std::optional<IdPhotoSpecsConfig> {
        qWarning().noquote() << QStringLiteral("[IdPhotoSpecs] API 加载失败: ") + errorText(e);
        return std::nullopt;
      });
}

void resetIdPhotoSpecsConfigForTesting() { idsKeptConfig().reset(); }

}  // namespace zv
