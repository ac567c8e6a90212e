// The reply envelope {code, message, data} of the online service.
#pragma once

#include "service/api/api_error.h"
#include "service/api/json_readers.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

inline constexpr const char* kCodeSuccess = "0000";
inline constexpr const char* kCodeNotLoggedIn = "0001";
inline constexpr const char* kCodeNoPermission = "9992";
inline constexpr const char* kCodeHttpFailure = "9999";
inline constexpr const char* kCodeConnectionFailure = "-1";

struct ApiStatus {
  QString code;
  QString message;
  bool ok() const { return code == QLatin1String(kCodeSuccess); }
};

// `code` of a reply; throws ApiTypeError when it is missing or not text.
QString replyCode(const QJsonObject& reply);
// `message` of a reply; "未知错误" when missing or null.
QString replyMessage(const QJsonObject& reply);
ApiStatus replyStatus(const QJsonObject& reply);

template <typename T>
struct ApiResult {
  QString code;
  QString message;
  std::optional<T> data;

  bool ok() const { return code == QLatin1String(kCodeSuccess); }

  // The reader is called only for a present, non-null `data`; its type
  // errors pass to the caller.
  static ApiResult fromJson(const QJsonObject& reply, const std::function<T(const QJsonValue&)>& reader) {
    ApiResult r;
    r.code = replyCode(reply);
    r.message = replyMessage(reply);
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!json::isAbsent(data)) r.data = reader(data);
    return r;
  }
};

}  // namespace zv
