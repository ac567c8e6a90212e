// The title-bar advertisement; none unless code "0000" and an image.
#pragma once

#include "service/api/base_service.h"

#include <optional>

namespace zv {

struct Advertisement {
  QString title;
  QString imageUrl;
  QString jumpUrl;

  static Advertisement fromJson(const QJsonObject& o);
};

class AdvertisementService : public BaseService {
 public:
  using BaseService::BaseService;
  QFuture<std::optional<Advertisement>> getLatest();
};

}  // namespace zv
