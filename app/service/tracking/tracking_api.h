// The two endpoints of usage tracking. An event batch is never repeated
// automatically: the worker's own retries decide.
#pragma once

#include "service/api/base_service.h"

#include <QJsonArray>
#include <QStringList>

#include <optional>

namespace zv {

struct TrackingRemoteConfig {
  QJsonObject data;
  QStringList ruleOrder;  // keys of `sampling_rules` as sent
};

class TrackingConfigService : public BaseService {
 public:
  using BaseService::BaseService;
  // `data` when the code is the number 0 or the text "0000"; else none.
  QFuture<std::optional<TrackingRemoteConfig>> fetch(const QString& appVersion, const QString& platform);
};

class TrackingApiService : public BaseService {
 public:
  using BaseService::BaseService;
  QFuture<QJsonObject> uploadBatch(const QJsonArray& events);

  // Accepted: the number 0, or "0", "0000" or "SUCCESS_CODE".
  static bool isAccepted(const QJsonObject& reply);
};

}  // namespace zv
