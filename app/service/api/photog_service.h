// A refreshed account record of the logged-in user.
#pragma once

#include "service/api/base_service.h"
#include "service/api/photog.h"

#include <optional>

namespace zv {

class PhotogService : public BaseService {
 public:
  using BaseService::BaseService;
  // The record when the code is "0000" and `data` is present, else none.
  QFuture<std::optional<Photog>> getInfo();
};

}  // namespace zv
