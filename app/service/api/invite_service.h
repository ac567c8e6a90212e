// The account's invite codes. Generating codes is never repeated
// automatically.
#pragma once

#include "service/api/api_result.h"
#include "service/api/base_service.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace zv {

struct InviteCodeItem {
  QString code;
  bool used = false;
  QDateTime createTime;  // the epoch when unknown

  static InviteCodeItem fromJson(const QJsonObject& o);
  static std::optional<qint64> asInt(const QJsonValue& v);
  static bool isTruthyUseTime(const QJsonValue& v);
  static std::optional<QDateTime> parseMillisOrIso(const QJsonValue& v);
};

class InviteService : public BaseService {
 public:
  using BaseService::BaseService;
  // Newest first.
  QFuture<ApiResult<QList<InviteCodeItem>>> listCodes();
  // The reply as sent; "0000" means new codes were made.
  QFuture<QJsonObject> generateCodes();
};

}  // namespace zv
