// Short links for long share URLs, served at <base>/s/<id>.
#pragma once

#include "service/api/api_result.h"
#include "service/api/base_service.h"

#include <optional>

namespace zv {

class ShortLinkService : public BaseService {
 public:
  using BaseService::BaseService;
  // `data.shortId` as text; "" when `data` has none. Creating a link twice is
  // harmless, so a connection failure is retried once.
  QFuture<ApiResult<QString>> create(const QString& url);
  static QString urlForShortId(const QString& baseUrl, const QString& shortId);
};

// The short URL, or the long URL when none can be made.
QFuture<QString> resolveRemoteShareUrl(const QString& baseUrl, const QString& longUrl);
// Reuses the previous short URL without a request when the long URL is unchanged.
QFuture<QString> resolveRemoteShareUrlIfUnchanged(const QString& baseUrl, const QString& longUrl,
                                                  const std::optional<QString>& previousLongUrl,
                                                  const std::optional<QString>& previousShortUrl);

}  // namespace zv
