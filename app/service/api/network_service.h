// The IPv6 reachability test of this machine's local pick server.
#pragma once

#include "service/api/api_result.h"
#include "service/api/base_service.h"

#include <optional>

namespace zv {

inline constexpr int kLocalPickServerPort = 9876;

struct Ipv6PingData {
  bool reachable = false;
  std::optional<qint64> latencyMs;
  std::optional<QString> error;

  static Ipv6PingData fromJson(const QJsonObject& o);
};

class NetworkService : public BaseService {
 public:
  using BaseService::BaseService;
  QFuture<ApiResult<Ipv6PingData>> pingIpv6(const QString& ipv6);
};

}  // namespace zv
