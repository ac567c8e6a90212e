// The ID-photo sizes the service offers. The ID-photo area reads the payload;
// this client only fetches it and hands `data` to that area's parser.
#pragma once

#include "service/api/base_service.h"

#include <QJsonValue>
#include <QVariant>

#include <functional>
#include <optional>

namespace zv {

class IdPhotoSpecService : public BaseService {
 public:
  // Turns `data` into the area's set of photo sizes; nullopt when nothing
  // in it is selectable.
  using Parser = std::function<std::optional<QVariant>(const QJsonValue& data)>;

  using BaseService::BaseService;
  QFuture<std::optional<QVariant>> fetchConfig(Parser parser);
};

}  // namespace zv
