#include "service/model/download_address_policy.h"

#include "service/api/backend_address.h"

namespace zv {

bool isAllowedModelDownloadAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QString refusedModelDownloadAddressText(const QString& address) {
  return QStringLiteral("不支持的下载地址: ") + address;
}

}  // namespace zv
